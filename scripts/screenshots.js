#!/usr/bin/env node
// Screenshots of the window page for the README: the home, pick, repair, run
// and done screens in the light and the dark theme, taken in the system's
// Chromium from the page's demo mode, with the brand styles and logo filled in
// the way the window fills them, and the Windows face of the screens where it
// differs (os=windows: %TEMP%, Alt+F4, the registry). Writes
// docs/screenshots/<screen>-<theme>.png.
//   node scripts/screenshots.js [lang] [word]  (lang: uz, uz_latn or uz_new; default uz_latn;
//                                               word: only the shots whose name holds it)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..');
const lang = process.argv[2] || 'uz_latn';
const only = process.argv[3] || '';
const outDir = path.join(root, 'docs/screenshots');
const SHOTS = [
  ['home', ''],
  ['pick', '&screen=pick'],
  ['repair', '&screen=clean'],
  ['run', '&screen=run'],
  ['done', '&screen=done'],
  ['repair-windows', '&os=windows&screen=clean&wordopen'],
  ['remove-windows', '&os=windows&screen=remove'],
  ['done-windows', '&os=windows&screen=done'],
].filter(([name]) => name.includes(only));

// The page as the window shows it: each marker replaced at its first occurrence.
function filledPage() {
  let html = fs.readFileSync(path.join(root, 'src/page.html'), 'utf8');
  const css = fs.readFileSync(path.join(root, 'embed/brand.css'), 'utf8');
  const logo = fs.readFileSync(path.join(root, 'embed/logo.svg'));
  html = html.replace('/*{{BRAND_CSS}}*/', () => css);
  html = html.replace('{{LOGO}}', () => 'data:image/svg+xml;base64,' + logo.toString('base64'));
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolvi-shots-'));
  const file = path.join(dir, 'page.html');
  fs.writeFileSync(file, html);
  return { url: 'file://' + file, dir };
}

(async () => {
  const { url, dir } = filledPage();
  const browser = await chromium.launch({
    executablePath: process.env.TOLVI_CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--force-color-profile=srgb', '--host-resolver-rules=MAP * ~NOTFOUND'],
  });
  try {
    fs.mkdirSync(outDir, { recursive: true });
    for (const theme of ['light', 'dark']) {
      const context = await browser.newContext({
        viewport: { width: 760, height: 680 }, deviceScaleFactor: 1, colorScheme: theme, reducedMotion: 'reduce',
      });
      for (const [name, query] of SHOTS) {
        const page = await context.newPage();
        await page.clock.install({ time: new Date('2026-12-14T09:30:00Z') });
        await page.goto(`${url}?lang=${lang}${query}`);
        await page.waitForSelector('main h1');
        // Lets the sample events of demo mode play out (update check, preview, the run).
        await page.clock.runFor(3000);
        await page.evaluate(() => document.fonts.ready);
        // The screenshot shows the page, not the keyboard focus on the heading.
        await page.evaluate(() => document.activeElement && document.activeElement.blur());
        const out = path.join(outDir, `${name}-${theme}.png`);
        await page.screenshot({ path: out });
        await page.close();
        console.log(path.relative(root, out));
      }
      await context.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
