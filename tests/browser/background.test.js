// background.js and zarqRun against a recording stand-in for the extension
// API, one for Chrome (side panel, session storage, service worker loading
// insert.js itself) and one for Firefox (sidebar, background scripts).
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { source } = require('./helpers');

const MESSAGES = JSON.parse(source('_locales/uz/messages.json'));

function event() {
  const fns = [];
  return { addListener: (f) => fns.push(f), fire: (...a) => fns.map((f) => f(...a)) };
}

function area(name, log, data = {}) {
  return {
    data,
    async get(k) { return k in data ? { [k]: data[k] } : {}; },
    async set(items) { log.push(['set', name, items]); Object.assign(data, items); },
  };
}

// A stand-in API. `kind` is "chrome" or "firefox"; `opts.session` false leaves
// the session area out; `opts.frames(target)` answers executeScript.
function fakeApi(kind, opts = {}) {
  // Objects made inside the script's context have that context's prototypes;
  // the log keeps plain copies so that they compare with this side's objects.
  const log = [];
  const push = log.push.bind(log);
  log.push = (entry) => push(entry.map((x) => (x === undefined ? x : JSON.parse(JSON.stringify(x)))));
  const api = {
    log,
    immediate: [],
    runtime: { onInstalled: event(), lastError: undefined },
    i18n: { getMessage: (k) => MESSAGES[k].message },
    contextMenus: {
      onClicked: event(),
      removeAll: async () => { log.push(['removeAll']); },
      create: (props, cb) => { log.push(['create', props]); if (cb) cb(); return props.id; },
    },
    commands: { onCommand: event() },
    storage: { local: area('local', log, opts.local) },
    tabs: { query: async (q) => { log.push(['query', q]); return opts.tabs || [{ id: 9, windowId: 4 }]; } },
    scripting: {
      executeScript: async (o) => {
        log.push(['run', o.func.name, o.target, o.args]);
        api.immediate.push(o.injectImmediately);
        return (opts.frames || (() => [{ result: false }]))(o.target);
      },
    },
  };
  if (opts.session !== false) api.storage.session = area('session', log);
  if (kind === 'chrome') {
    api.sidePanel = {
      setPanelBehavior: async (b) => { log.push(['behavior', b]); },
      open: (o) => { log.push(['open', o]); return opts.openFails ? Promise.reject(new Error('no gesture')) : Promise.resolve(); },
    };
  } else {
    api.action = { onClicked: event() };
    api.sidebarAction = {
      open: async () => { log.push(['sidebar-open']); },
      toggle: async () => { log.push(['sidebar-toggle']); },
    };
  }
  return api;
}

// Loads the background the way each browser does and answers its globals.
function start(kind, opts) {
  const api = fakeApi(kind, opts);
  const ctx = { console, setTimeout, clearTimeout, structuredClone, Date };
  if (kind === 'chrome') {
    ctx.chrome = api;
    ctx.importScripts = (file) => { api.log.push(['import', file]); vm.runInContext(source(file), ctx); };
  } else {
    ctx.browser = api;
    ctx.chrome = { unused: true };
  }
  vm.createContext(ctx);
  if (kind === 'firefox') vm.runInContext(source('insert.js'), ctx);
  vm.runInContext(source('background.js'), ctx);
  return { api, ctx, log: api.log };
}

const flush = () => new Promise((r) => setTimeout(r, 10));
const of = (log, what) => log.filter((e) => e[0] === what);

test('start: the toolbar button opens the panel', async () => {
  const chrome = start('chrome');
  await flush();
  assert.deepEqual(of(chrome.log, 'import'), [['import', 'insert.js']]);
  assert.deepEqual(of(chrome.log, 'behavior'), [['behavior', { openPanelOnActionClick: true }]]);

  const firefox = start('firefox');
  firefox.api.action.onClicked.fire({ id: 1 });
  await flush();
  assert.deepEqual(of(firefox.log, 'sidebar-toggle'), [['sidebar-toggle']]);
});

test('installation makes the three menu items in order, after clearing old ones', async () => {
  for (const kind of ['chrome', 'firefox']) {
    const { api, log } = start(kind);
    api.runtime.onInstalled.fire({ reason: 'install' });
    await flush();
    assert.deepEqual(log.filter((e) => e[0] === 'removeAll' || e[0] === 'create'), [
      ['removeAll'],
      ['create', { id: 'zarq-insert', title: 'Толвини шу ерга қўйиш', contexts: ['editable'] }],
      ['create', { id: 'zarq-again', title: 'Охирги толвини яна қўйиш', contexts: ['editable'] }],
      ['create', { id: 'zarq-search', title: 'Толвимарда излаш', contexts: ['selection'] }],
    ], kind);
  }
});

test('menu search: panel opened in the handler itself, then the trimmed text stored', async (t) => {
  const cases = [
    { name: 'Chrome, tab in a window', kind: 'chrome', tab: { id: 2, windowId: 5 }, open: [['open', { windowId: 5 }]], area: 'session' },
    { name: 'Chrome, tab without window', kind: 'chrome', tab: { id: 2, windowId: -1 }, open: [['open', { tabId: 2 }]], area: 'session' },
    { name: 'Chrome, opening refused', kind: 'chrome', tab: { id: 2, windowId: 5 }, openFails: true, open: [['open', { windowId: 5 }]], area: 'session' },
    { name: 'Firefox, no session area', kind: 'firefox', tab: { id: 2, windowId: 5 }, session: false, open: [['sidebar-open']], area: 'local' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { api, log } = start(c.kind, { session: c.session, openFails: c.openFails });
      const text = '  ' + 'ح'.repeat(520) + '  ';
      api.contextMenus.onClicked.fire({ menuItemId: 'zarq-search', selectionText: text }, c.tab);
      // Opened before the handler returned, i.e. still within the user's gesture.
      assert.deepEqual(log.filter((e) => e[0] === 'open' || e[0] === 'sidebar-open'), c.open);
      await flush();
      const [set] = of(log, 'set');
      assert.equal(set[1], c.area);
      assert.equal(set[2].zarqSearch.q, 'ح'.repeat(500));
      assert.ok(Math.abs(set[2].zarqSearch.t - Date.now()) < 1000);
    });
  }

  await t.test('a blank selection stores nothing', async () => {
    const { api, log } = start('chrome');
    api.contextMenus.onClicked.fire({ menuItemId: 'zarq-search', selectionText: ' \n ' }, { id: 1, windowId: 1 });
    api.contextMenus.onClicked.fire({ menuItemId: 'zarq-insert' }, { id: 1, windowId: 1 });
    await flush();
    assert.deepEqual(of(log, 'set'), []);
    assert.equal(of(log, 'open').length, 2);
  });
});

test('insert again: nothing before a first insert, else the kept job without asking', async (t) => {
  const kept = { html: '<p>h</p>', text: 'h', mode: 'text', picHtml: '', restHtml: '', pic: '' };
  const cases = [
    { name: 'nothing kept', local: {}, tab: { id: 3 }, runs: [] },
    { name: 'no tab', local: { zarqLast: kept }, tab: undefined, runs: [] },
    { name: 'kept job', local: { zarqLast: kept }, tab: { id: 3 }, runs: [['run', 'zarqInsertHere', { tabId: 3, allFrames: true }, [kept, false]]] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { api, log } = start('chrome', { local: c.local });
      api.contextMenus.onClicked.fire({ menuItemId: 'zarq-again' }, c.tab);
      await flush();
      assert.deepEqual(of(log, 'run'), c.runs);
      assert.deepEqual(of(log, 'open'), [], 'inserting again does not open the panel');
    });
  }
});

test('command search-selection: panel first, then the selection searched', async (t) => {
  const frames = () => [{ result: '' }, { result: 'بسم الله' }];
  await t.test('Chrome, with the tab', async () => {
    const { api, log } = start('chrome', { frames });
    api.commands.onCommand.fire('search-selection', { id: 6, windowId: 2 });
    assert.deepEqual(of(log, 'open'), [['open', { windowId: 2 }]]);
    await flush();
    assert.deepEqual(of(log, 'query'), []);
    assert.deepEqual(of(log, 'run'), [['run', 'zarqSelectedText', { tabId: 6, allFrames: true }, []]]);
    assert.equal(of(log, 'set')[0][2].zarqSearch.q, 'بسم الله');
  });
  await t.test('Firefox, without a tab: sidebar, then the active tab', async () => {
    const { api, log } = start('firefox', { frames, tabs: [{ id: 8, windowId: 1 }] });
    api.commands.onCommand.fire('search-selection', undefined);
    assert.deepEqual(of(log, 'sidebar-open'), [['sidebar-open']]);
    await flush();
    assert.deepEqual(of(log, 'query'), [['query', { active: true, currentWindow: true }]]);
    assert.equal(of(log, 'run')[0][2].tabId, 8);
    assert.equal(of(log, 'set')[0][2].zarqSearch.q, 'بسم الله');
  });
  await t.test('nothing selected anywhere: nothing stored', async () => {
    const { api, log } = start('chrome', { frames: () => [{ result: '' }] });
    api.commands.onCommand.fire('search-selection', { id: 6, windowId: 2 });
    await flush();
    assert.deepEqual(of(log, 'set'), []);
  });
  await t.test('other commands are left alone', async () => {
    const { api, log } = start('chrome');
    api.commands.onCommand.fire('_execute_action', { id: 6, windowId: 2 });
    await flush();
    assert.deepEqual(log.filter((e) => e[0] !== 'import' && e[0] !== 'behavior'), []);
  });
});

test('zarqRun: all frames, else the top frame; the first truthy answer; false when a page stays silent', async (t) => {
  const ctx = vm.createContext({ setTimeout, clearTimeout });
  vm.runInContext(source('insert.js'), ctx);
  // Nothing can answer a promise that never settles, so a short deadline
  // decides nothing but how long the case takes.
  ctx.zarqRun.deadline = 50;
  const args = (all) => ['job', !all];
  const cases = [
    { name: 'first truthy of all frames', frames: () => [{ result: false }, { result: '' }, { result: 'nopic' }, { result: true }], want: 'nopic', targets: [true] },
    { name: 'none truthy', frames: () => [{ result: false }, { result: null }, {}], want: false, targets: [true] },
    { name: 'no results at all', frames: () => undefined, want: false, targets: [true] },
    {
      name: 'a frame that cannot be scripted: the top frame alone',
      frames: (target) => { if (target.allFrames) throw new Error('Cannot access contents of the page'); return [{ result: true }]; },
      want: true,
      targets: [true, false],
    },
    { name: 'a page that never answers', frames: () => new Promise(() => {}), want: false, targets: [true] },
    {
      name: 'a top frame that never answers either',
      frames: (target) => { if (target.allFrames) throw new Error('Cannot access contents of the page'); return new Promise(() => {}); },
      want: false,
      targets: [true, false],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const api = fakeApi('chrome', { frames: c.frames });
      assert.equal(await ctx.zarqRun(api, 4, ctx.zarqInsertHere, args), c.want);
      const runs = of(api.log, 'run');
      assert.deepEqual(runs.map((r) => Boolean(r[2].allFrames)), c.targets);
      for (const r of runs) assert.deepEqual(r[3], ['job', !r[2].allFrames]);
      // Injected at once: waiting for frames to finish loading may never end.
      assert.deepEqual(api.immediate, runs.map(() => true));
    });
  }
});
