// The panel page in Chromium with a stand-in extension API: panel.html served
// from a loopback origin, the site's frame answered by a stand-in page on the
// site's real origin, so the shipped origin checks are what is tested.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { EXT, SITE, launch, serve, routeOrigin, until, sleep } = require('./helpers');

// Records every message that reaches it; the test speaks for the site.
const STAND_IN = `<!doctype html><meta charset="utf-8"><body>site
<script>
  window.got = [];
  addEventListener('message', (e) => got.push({ origin: e.origin, data: e.data }));
</script>`;
const FOREIGN = 'https://elsewhere.test';

// The extension API as the panel uses it, kept in memory. Installed only in
// the panel's own top frame. Every write is logged in window.log.
function stubApi() {
  if (window !== window.top || location.pathname !== '/panel.html') return;
  const listeners = [];
  window.log = { writes: [], removes: [], runs: [] };
  window.tabs = [{ id: 7, windowId: 3 }];
  window.frameResults = () => [{ frameId: 0, result: false }];
  const makeArea = (name) => {
    const data = {};
    const pick = (keys) => {
      if (keys == null) return { ...data };
      const list = typeof keys === 'string' ? [keys] : Array.isArray(keys) ? keys : Object.keys(keys);
      const out = {};
      for (const k of list) if (k in data) out[k] = structuredClone(data[k]);
      return out;
    };
    const changed = (changes) => setTimeout(() => listeners.forEach((f) => f(changes, name)), 0);
    return {
      data,
      async get(keys) { return pick(keys); },
      async set(items) {
        window.log.writes.push({ area: name, items: structuredClone(items) });
        const changes = {};
        for (const [k, v] of Object.entries(items)) {
          changes[k] = { oldValue: data[k], newValue: structuredClone(v) };
          data[k] = structuredClone(v);
        }
        changed(changes);
      },
      async remove(keys) {
        window.log.removes.push({ area: name, keys });
        const changes = {};
        for (const k of [].concat(keys)) {
          if (k in data) changes[k] = { oldValue: data[k] };
          delete data[k];
        }
        changed(changes);
      },
    };
  };
  const stub = {
    storage: {
      sync: makeArea('sync'),
      local: makeArea('local'),
      session: makeArea('session'),
      onChanged: { addListener: (f) => listeners.push(f) },
    },
    tabs: { query: async (q) => (q.active && q.currentWindow ? window.tabs : []) },
    scripting: {
      async executeScript(opts) {
        window.log.runs.push({ target: opts.target, func: opts.func.name, args: structuredClone(opts.args) });
        return window.frameResults(opts);
      },
    },
  };
  Object.defineProperty(window, 'chrome', { value: stub, configurable: true, writable: true });
  // Lets a test put values into an area without the panel seeing a write.
  window.seed = (area, items) => Object.assign(stub.storage[area].data, items);
}

let browser;
let server;
test.before(async () => {
  browser = await launch();
  server = await serve({ dir: EXT });
  await browser.context.addInitScript(stubApi);
  await routeOrigin(browser.context, SITE, STAND_IN);
  await routeOrigin(browser.context, FOREIGN, STAND_IN);
});
test.after(async () => {
  const lines = await browser.close();
  await server.close();
  // The panel's own scripts never log, not even on the odd messages above.
  assert.deepEqual(lines.filter((l) => l.includes(`${server.origin}/`)), []);
});

// A fresh panel; `seed` fills storage areas before the site says it is ready.
// `now` fixes the page's clock, so that an age in the seed is exact however
// slowly the page loads.
async function openPanel(seed = {}, { now, clock } = {}) {
  const page = await browser.context.newPage();
  if (now !== undefined) await page.clock.setFixedTime(now);
  if (clock) await page.clock.install();
  await page.goto(server.origin + '/panel.html');
  const site = await until(() => page.frames().find((f) => f.url().startsWith(SITE + '/index.html')), 5000, 'site frame');
  await site.waitForFunction(() => Array.isArray(window.got));
  for (const [area, items] of Object.entries(seed)) await page.evaluate(([a, i]) => window.seed(a, i), [area, items]);
  const panel = {
    page,
    site,
    send: (msg) => site.evaluate((m) => parent.postMessage(m, '*'), msg),
    got: () => site.evaluate(() => window.got.map((g) => g.data)),
    log: () => page.evaluate(() => window.log),
    stored: (area) => page.evaluate((a) => window.chrome.storage[a].data, area),
    eval: (fn, arg) => page.evaluate(fn, arg),
    // Waits until the site has received `n` messages and answers them.
    async received(n, what) {
      return until(async () => {
        const got = await panel.got();
        return got.length >= n && got;
      }, 5000, what || `${n} messages`);
    },
  };
  return panel;
}

// Sends a message, then one whose answer is known (an empty search); once that
// answer is there, the first message has been handled too. Answers what else
// the site received meanwhile.
const isSettling = (m) => m && m.type === 'zarq-search' && m.q === '' && !m.live;
async function settle(panel, msg) {
  const before = (await panel.got()).length;
  if (msg) await panel.send(msg);
  await panel.send({ type: 'zarq-selection-now' });
  await until(async () => (await panel.got()).slice(before).some(isSettling), 5000, 'the settling answer');
  await sleep(50);
  const rest = (await panel.got()).slice(before);
  rest.splice(rest.findIndex(isSettling), 1);
  return rest;
}

test('on ready the stored choices go to the site', async (t) => {
  const cases = [
    { name: 'nothing stored', sync: {}, want: { type: 'zarq-pref', extInsert: '', script: '', apos: '', dayAt: 0 } },
    {
      name: 'everything stored',
      sync: { extInsert: 'picture', script: 'latn', apos: 'typo', dayPref: { day: true, dayHide: '2026-3-7', dayAt: 1767225600000 } },
      want: { type: 'zarq-pref', extInsert: 'picture', script: 'latn', apos: 'typo', day: true, dayHide: '2026-3-7', dayAt: 1767225600000 },
    },
    {
      name: 'a day choice without a usable time',
      sync: { dayPref: { day: 1, dayAt: 'soon' } },
      want: { type: 'zarq-pref', extInsert: '', script: '', apos: '', day: true, dayHide: '', dayAt: 0 },
    },
    { name: 'a day choice that is not a record', sync: { dayPref: 'on' }, want: { type: 'zarq-pref', extInsert: '', script: '', apos: '', dayAt: 0 } },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const panel = await openPanel({ sync: c.sync });
      await panel.send({ type: 'zarq-ready' });
      const [pref] = await panel.received(1);
      assert.deepEqual(pref, c.want);
      await panel.page.close();
    });
  }
});

test("the site's choices are validated and stored in one write", async (t) => {
  const cases = [
    {
      name: 'all valid',
      msg: { extInsert: 'text', script: 'new', apos: 'ascii', day: false, dayHide: '2026-12-31', dayAt: 42 },
      want: [{ extInsert: 'text', script: 'new', apos: 'ascii', dayPref: { day: false, dayHide: '2026-12-31', dayAt: 42 } }],
    },
    {
      name: 'a bad hiding date is kept as empty',
      msg: { day: true, dayHide: '31.12.2026', dayAt: 5 },
      want: [{ dayPref: { day: true, dayHide: '', dayAt: 5 } }],
    },
    { name: 'only the valid ones', msg: { extInsert: 'TEXT', script: 'cyrl', apos: 'fancy', day: 'yes', dayAt: 5 }, want: [{ script: 'cyrl' }] },
    { name: 'nothing valid: no write', msg: { extInsert: 'html', script: 'arab', apos: '', day: true, dayAt: 0 }, want: [] },
    { name: 'a day choice needs a time above 0', msg: { day: true, dayHide: '2026-1-1' }, want: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const panel = await openPanel();
      await settle(panel, { type: 'zarq-pref', ...c.msg });
      const { writes } = await panel.log();
      assert.deepEqual(writes.filter((w) => w.area === 'sync').map((w) => w.items), c.want);
      await panel.page.close();
    });
  }
});

test('only the own frame on the site origin is listened to, and only the site is told', async () => {
  const panel = await openPanel({ session: { zarqSearch: { q: 'kept', t: Date.now() } } });
  // Another origin in a frame of the panel, and a second frame on the site.
  await panel.eval(async ([foreign, site]) => {
    for (const [id, src] of [['foreign', foreign], ['twin', site]]) {
      const f = document.createElement('iframe');
      f.id = id;
      f.src = src;
      await new Promise((resolve) => { f.onload = resolve; document.body.append(f); });
    }
  }, [FOREIGN + '/', SITE + '/other.html']);
  const intruders = panel.page.frames().filter((f) => f.url() === FOREIGN + '/' || f.url() === SITE + '/other.html');
  assert.equal(intruders.length, 2);
  for (const frame of intruders) {
    for (const msg of [
      { type: 'zarq-pref', extInsert: 'picture', script: 'latn' },
      { type: 'zarq-insert', html: '<b>x</b>', text: 'x', mode: 'text' },
      { type: 'zarq-ready' },
    ]) await frame.evaluate((m) => parent.postMessage(m, '*'), msg);
  }
  const after = await settle(panel);
  assert.deepEqual(after, [], 'nothing answered to the intruders');
  const log = await panel.log();
  assert.deepEqual(log.writes, []);
  assert.deepEqual(log.runs.filter((r) => r.func !== 'zarqSelectedText'), []);
  assert.equal((await panel.stored('session')).zarqSearch.q, 'kept', 'no search is taken before the site is ready');

  // Once ready, a frame that has left the site gets nothing.
  await panel.send({ type: 'zarq-ready' });
  await until(async () => (await panel.got()).some((m) => m.q === 'kept'), 5000, 'the kept search');
  await panel.eval((src) => { document.getElementById('app').src = src; }, FOREIGN + '/left');
  const gone = await until(() => panel.page.frames().find((f) => f.url() === FOREIGN + '/left'), 5000, 'the frame to leave');
  await gone.waitForFunction(() => Array.isArray(window.got));
  await panel.eval(() => window.chrome.storage.session.set({ zarqSearch: { q: 'later', t: Date.now() } }));
  await until(async () => !(await panel.stored('session')).zarqSearch, 5000, 'the search to be taken');
  await sleep(100);
  assert.deepEqual(await gone.evaluate(() => window.got), []);
  await panel.page.close();
});

test('a stored search is handed over once, unless it is older than 2 minutes', async (t) => {
  const cases = [
    { name: 'fresh', age: 1000, sent: true },
    { name: 'just under 2 minutes', age: 119000, sent: true },
    { name: 'over 2 minutes', age: 121000, sent: false },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const now = Date.UTC(2026, 5, 1, 12, 0, 0);
      const panel = await openPanel({ session: { zarqSearch: { q: 'niyat', t: now - c.age } } }, { now });
      await panel.send({ type: 'zarq-ready' });
      await panel.received(1);
      await settle(panel);
      assert.deepEqual((await panel.got()).filter((m) => m.q === 'niyat'), c.sent ? [{ type: 'zarq-search', q: 'niyat' }] : []);
      assert.deepEqual(await panel.stored('session'), {}, 'removed either way');
      await panel.page.close();
    });
  }

  await t.test('a search stored while the panel is open', async () => {
    const panel = await openPanel();
    await panel.send({ type: 'zarq-ready' });
    await panel.received(1);
    await panel.eval(() => window.chrome.storage.session.set({ zarqSearch: { q: 'ikkinchi', t: Date.now() } }));
    const got = await panel.received(2);
    assert.deepEqual(got[1], { type: 'zarq-search', q: 'ikkinchi' });
    await sleep(100);
    assert.equal((await panel.got()).length, 2, 'sent once');
    await panel.page.close();
  });
});

test('selection now: the first 500 characters, or an empty search', async (t) => {
  const cases = [
    { name: 'long selection', results: [{ result: false }, { result: 'ب'.repeat(600) }], q: 'ب'.repeat(500) },
    { name: 'nothing selected', results: [{ result: '' }], q: '' },
    { name: 'no active tab', tabs: [], results: [{ result: 'x' }], q: '' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const panel = await openPanel();
      await panel.eval(([r, tabs]) => {
        window.frameResults = () => r;
        if (tabs) window.tabs = tabs;
      }, [c.results, c.tabs]);
      await panel.send({ type: 'zarq-selection-now' });
      const [msg] = await panel.received(1);
      assert.deepEqual(msg, { type: 'zarq-search', q: c.q });
      await panel.page.close();
    });
  }
});

test('live search sends new Arabic selections only, cut to 400', async () => {
  const panel = await openPanel();
  const select = (text) => panel.eval((s) => { window.frameResults = () => [{ frameId: 0, result: s }]; }, text);
  const live = async () => (await panel.got()).filter((m) => m.live);
  await select('Latin only');
  await panel.send({ type: 'zarq-live', on: true });
  await sleep(1200);
  assert.deepEqual(await live(), [], 'no Arabic letters');

  const long = 'قال ' + 'ب'.repeat(500);
  await select(long);
  await until(async () => (await live()).length === 1, 3000, 'a live search');
  await sleep(1100);
  assert.deepEqual(await live(), [{ type: 'zarq-search', q: long.slice(0, 400), live: true }], 'unchanged text is not sent again');

  await panel.eval(() => Object.defineProperty(document, 'hidden', { value: true, configurable: true }));
  await select('ثم');
  await sleep(1100);
  assert.equal((await live()).length, 1, 'nothing while the panel is hidden');
  await panel.eval(() => delete document.hidden);
  await until(async () => (await live()).length === 2, 3000, 'the next live search');

  await panel.send({ type: 'zarq-live', on: false });
  await select('سلام');
  await sleep(1100);
  assert.equal((await live()).length, 2, 'nothing after live search is off');
  await panel.page.close();
});

test('a page that never answers: every request is still answered, and live search goes on', async () => {
  const panel = await openPanel({}, { clock: true });
  const answer = (result) => panel.eval((r) => {
    window.frameResults = () => (r === null ? new Promise(() => {}) : [{ frameId: 0, result: r }]);
  }, result);
  // Moves the panel's clock on a second at a time until the site has `n` messages.
  const tick = async (n, what) => {
    for (let i = 0; i < 30; i++) {
      const got = await panel.got();
      if (got.length >= n) return got;
      await panel.page.clock.runFor(1000);
    }
    throw new Error(`no ${what}`);
  };
  await answer(null);
  await panel.send({ type: 'zarq-insert', html: '<p>x</p>', text: 'x', mode: 'text' });
  assert.deepEqual((await tick(1, 'insert answer'))[0], { type: 'zarq-result', ok: false, ask: false, pic: '', error: '' });
  await panel.send({ type: 'zarq-selection-now' });
  assert.deepEqual((await tick(2, 'selection answer'))[1], { type: 'zarq-search', q: '' });

  // A live round whose page hangs does not hold up the next round.
  await panel.send({ type: 'zarq-live', on: true });
  await panel.page.clock.runFor(600);
  await answer('بسم الله');
  await panel.send({ type: 'zarq-live', on: true });
  await panel.page.clock.runFor(600);
  assert.deepEqual((await panel.got()).slice(2), [{ type: 'zarq-search', q: 'بسم الله', live: true }], 'the new round at once');

  // Within a round, a hanging step ends at the deadline and the next one runs.
  await answer(null);
  await panel.page.clock.runFor(600);
  await answer('ثم');
  assert.deepEqual((await tick(4, 'live search after the deadline'))[3], { type: 'zarq-search', q: 'ثم', live: true });
  await panel.page.close();
});

test('insert: job into the active tab, answer to the site, last job kept', async (t) => {
  const site = { html: '<p>x</p>', text: 'x', mode: 'ask', picHtml: '<img src="p">', restHtml: '<p>r</p>', pic: 'p' };
  const job = { ...site };
  const cases = [
    { name: 'inserted', frames: [{ result: false }, { result: true }], reply: { ok: true, ask: false, pic: '' }, kept: { ...job, mode: 'text' } },
    { name: 'picture dropped', frames: [{ result: 'nopic' }], reply: { ok: true, ask: false, pic: 'none' }, kept: { ...job, mode: 'text' } },
    { name: 'editor asks', frames: [{ result: 'ask' }], reply: { ok: false, ask: true, pic: '' } },
    { name: 'no field', frames: [{ result: false }], reply: { ok: false, ask: false, pic: '' } },
    { name: 'no active tab', tabs: [], frames: [{ result: true }], reply: { ok: false, ask: false, pic: '' }, runs: 0 },
    { name: 'scripting fails', fail: true, reply: { ok: false, ask: false, pic: '' } },
    {
      name: 'odd fields from the site',
      msg: { html: 5, text: 'y', mode: 'bold', extra: 1 },
      frames: [{ result: true }],
      reply: { ok: true, ask: false, pic: '' },
      job: { html: '', text: 'y', mode: 'text', picHtml: '', restHtml: '', pic: '' },
      kept: { html: '', text: 'y', mode: 'text', picHtml: '', restHtml: '', pic: '' },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const panel = await openPanel();
      await panel.eval(([frames, tabs, fail]) => {
        window.frameResults = () => { if (fail) throw new Error('cannot script'); return frames; };
        if (tabs) window.tabs = tabs;
      }, [c.frames, c.tabs, c.fail]);
      await panel.send({ type: 'zarq-insert', ...(c.msg || site) });
      const [msg] = await panel.received(1);
      assert.deepEqual(msg, { type: 'zarq-result', ...c.reply, error: '' });
      const log = await panel.log();
      if (c.runs === 0) assert.deepEqual(log.runs, []);
      else {
        assert.deepEqual(log.runs[0], { target: { tabId: 7, allFrames: true }, func: 'zarqInsertHere', args: [c.job || job, false] });
        // When not every frame can be scripted, the top frame alone, descending.
        if (c.fail) assert.deepEqual(log.runs[1], { target: { tabId: 7 }, func: 'zarqInsertHere', args: [job, true] });
      }
      assert.deepEqual(await panel.stored('local'), c.kept ? { zarqLast: c.kept } : {});
      await panel.page.close();
    });
  }
});

test('messages of unknown type or shape are ignored', async () => {
  const panel = await openPanel();
  for (const msg of [{ type: 'zarq-unknown', q: 'x' }, 'zarq-ready', null, [1], { type: 'zarq-pref-x', script: 'latn' }]) {
    await panel.send(msg);
  }
  assert.deepEqual(await settle(panel), []);
  assert.deepEqual((await panel.log()).writes, []);
  await panel.page.close();
});
