// The built packages as users get them: the Chrome/Edge package unpacked and
// loaded into Chromium, the Firefox package through Mozilla's add-on linter.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const { SITE, launch, routeOrigin, unpack, packagePath, until } = require('./helpers');

test('the Chrome package loads as an unpacked extension without errors', async () => {
  const dir = unpack(packagePath('chrome'));
  const browser = await launch({
    // Developer mode makes the browser collect the extension's errors.
    prefs: { extensions: { ui: { developer_mode: true } } },
    args: [`--disable-extensions-except=${dir}`, `--load-extension=${dir}`,
      '--disable-features=DisableLoadExtensionCommandLineSwitch'],
    ignoreDefaultArgs: ['--disable-extensions'],
  });
  let id = '';
  let closed = false;
  try {
    const { context } = browser;
    const worker = context.serviceWorkers()[0] || await context.waitForEvent('serviceworker', { timeout: 15000 });
    id = new URL(worker.url()).host;

    // The worker pulled in the page functions, set the toolbar button to open
    // the panel and made the menu items once installed.
    const state = await worker.evaluate(async () => {
      for (let i = 0; i < 100; i++) {
        const made = await Promise.all(['zarq-insert', 'zarq-again', 'zarq-search'].map((m) =>
          chrome.contextMenus.update(m, {}).then(() => true, () => false)));
        if (made.every(Boolean)) break;
        await new Promise((r) => setTimeout(r, 50));
      }
      return {
        pageFunctions: [typeof zarqRun, typeof zarqInsertHere, typeof zarqSelectedText],
        behavior: await chrome.sidePanel.getPanelBehavior(),
        menus: await Promise.all(['zarq-insert', 'zarq-again', 'zarq-search'].map((m) =>
          chrome.contextMenus.update(m, {}).then(() => true, () => false))),
      };
    });
    assert.deepEqual(state, {
      pageFunctions: ['function', 'function', 'function'],
      behavior: { openPanelOnActionClick: true },
      menus: [true, true, true],
    });

    // The panel page with the real storage: the site's choices survive a
    // round trip through synced storage.
    await routeOrigin(context, SITE, `<!doctype html><meta charset="utf-8"><script>
      window.got = []; addEventListener('message', (e) => got.push(e.data));</script>`);
    const panel = await context.newPage();
    await panel.goto(`chrome-extension://${id}/panel.html`);
    const site = await until(() => panel.frames().find((f) => f.url() === `${SITE}/index.html?host=ext`), 5000, 'site frame');
    await site.waitForFunction(() => Array.isArray(window.got));
    await site.evaluate(() => parent.postMessage({ type: 'zarq-pref', script: 'latn', apos: 'bad', day: true, dayHide: '2026-2-3', dayAt: 9 }, '*'));
    await until(async () => (await worker.evaluate(() => chrome.storage.sync.get('script'))).script, 5000, 'the stored choice');
    await site.evaluate(() => parent.postMessage({ type: 'zarq-ready' }, '*'));
    const pref = await until(() => site.evaluate(() => window.got[0]), 5000, 'the choices');
    assert.deepEqual(pref, { type: 'zarq-pref', extInsert: '', script: 'latn', apos: '', day: true, dayHide: '2026-2-3', dayAt: 9 });

    // What the browser says about the extension on its extensions page.
    const page = await context.newPage();
    await page.goto('chrome://extensions/');
    const info = await page.evaluate(async (extId) => {
      const all = await chrome.developerPrivate.getExtensionsInfo({ includeDisabled: true, includeTerminated: true });
      const ext = all.find((e) => e.id === extId);
      return ext && {
        name: ext.name,
        version: ext.version,
        state: ext.state,
        installWarnings: ext.installWarnings,
        manifestErrors: ext.manifestErrors.map((e) => e.message),
      };
    }, id);
    assert.deepEqual(info, {
      name: 'Толвимар',
      version: '0.1.0',
      state: 'ENABLED',
      installWarnings: [],
      manifestErrors: [],
    });

    // Nothing the extension ran (worker, panel) wrote to the console, errors
    // and rejected promises included.
    closed = true;
    const lines = await browser.close();
    assert.deepEqual(lines.filter((l) => l.includes(`chrome-extension://${id}/`)), []);
  } finally {
    if (!closed) await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the Firefox package passes the add-on linter without errors', async () => {
  const linter = require('addons-linter').createInstance({
    config: {
      _: [packagePath('firefox')],
      logLevel: 'fatal',
      stack: false,
      pretty: false,
      warningsAsErrors: false,
      metadata: false,
      output: 'none',
      boring: true,
      selfHosted: false,
    },
    runAsBinary: false,
  });
  const result = await linter.run();
  const show = (list) => list.map((m) => `${m.code} ${m.file || ''}: ${m.message}`);
  assert.deepEqual(show(result.errors), []);
  if (result.warnings.length) console.log('linter warnings:\n' + show(result.warnings).join('\n'));
});
