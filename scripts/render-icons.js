#!/usr/bin/env node
// Renders embed/logo.svg into the extension's toolbar and store icons
// (extension/icons/{16,32,48,128}.png) with the system's Chromium. Run it after
// changing the logo and check the PNG files in; the build does not render.
//   node scripts/render-icons.js
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..');
const svg = fs.readFileSync(path.join(root, 'embed/logo.svg'));
const src = 'data:image/svg+xml;base64,' + svg.toString('base64');

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--force-color-profile=srgb'],
  });
  try {
    for (const size of [16, 32, 48, 128]) {
      const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
      await page.setContent(`<html><body style="margin:0;background:transparent">
        <img id="logo" width="${size}" height="${size}" style="display:block" src="${src}"></body></html>`);
      await page.waitForFunction(() => document.getElementById('logo').complete);
      const out = path.join(root, 'extension/icons', `${size}.png`);
      await page.screenshot({ path: out, omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
      await page.close();
      console.log(path.relative(root, out));
    }
  } finally {
    await browser.close();  // also removes the throwaway profile
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
