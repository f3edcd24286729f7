// Shared pieces of the window page's tests: the system's Chromium without
// network, the page opened from disk, a stand-in host, and axe-core.
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '../..');
const PAGE = 'file://' + path.join(ROOT, 'src/page.html');
const AXE = path.join(ROOT, 'node_modules/axe-core/axe.min.js');
const CHROMIUM = process.env.TOLVI_CHROMIUM || '/usr/bin/chromium';

async function browser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--host-resolver-rules=MAP * ~NOTFOUND'],
  });
}

// The host's bound functions as the window provides them: each returns a
// promise, every call is recorded in window.calls. `tolviState` answers
// window.hostState, which a test may change; `tolviRun` rejects with "busy"
// while window.hostBusy is set.
function hostStub(cfg) {
  window.calls = [];
  window.hostState = cfg.state;
  window.hostBusy = false;
  const answers = {
    tolviInfo: () => cfg.info,
    tolviState: () => window.hostState,
    tolviRun: () => { if (window.hostBusy) throw new Error('busy'); return null; },
  };
  for (const name of ['tolviInfo', 'tolviState', 'tolviCheck', 'tolviPreview', 'tolviRun', 'tolviAnswer',
    'tolviLang', 'tolviOpen', 'tolviExtPage', 'tolviReveal', 'tolviQuit', 'tolviRestorePreview']) {
    window[name] = (...args) => {
      window.calls.push([name, ...JSON.parse(JSON.stringify(args))]);
      return new Promise((resolve, reject) => {
        try { resolve(answers[name] ? answers[name]() : null); } catch (e) { reject(e.message); }
      });
    };
  }
}

// A new page on `query` (demo mode) or on a stand-in host, with the clock
// under the test's control. Page errors fail the test through `errors`.
async function open(br, { query = '', host = null, colorScheme = 'light', reducedMotion = 'reduce' } = {}) {
  const context = await br.newContext({ viewport: { width: 760, height: 680 }, colorScheme, reducedMotion });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // Time stands still until the test moves it.
  await page.clock.install({ time: new Date('2026-12-14T09:00:00Z') });
  await page.clock.pauseAt(new Date('2026-12-14T09:00:01Z'));
  if (host) await page.addInitScript(hostStub, host);
  await page.goto(PAGE + query);
  await page.waitForSelector('main h1');
  return { page, errors, close: () => context.close() };
}

// axe-core's serious and critical findings on the page as it is now. axe
// runs on timers, so the page's clock runs on from here.
async function axe(page) {
  await page.clock.resume();
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ path: AXE });
  const res = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return res.violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

const mainText = (page) => page.locator('main').innerText();

module.exports = { ROOT, PAGE, browser, open, axe, mainText };
