#!/usr/bin/env node
// Renders embed/logo.svg with the system's Chromium.
//   node scripts/render-icons.js              the extension's toolbar and store icons
//                                             (extension/icons/{16,32,48,128}.png); run it
//                                             after changing the logo and check them in
//   node scripts/render-icons.js --icns FILE  the macOS application icon (the bundle build)
//   node scripts/render-icons.js --ico FILE   the Windows program's icon (scripts/win_resources.sh)
'use strict';
const fs = require('fs');
const path = require('path');
const { chromium } = require('playwright-core');

const root = path.resolve(__dirname, '..');
const svg = fs.readFileSync(path.join(root, 'embed/logo.svg'));
const src = 'data:image/svg+xml;base64,' + svg.toString('base64');

// The icns entry types that hold PNG data, by pixel size (several sizes serve
// both as one size and as the half size's Retina form).
const icnsTypes = [
  ['icp4', 16], ['icp5', 32], ['ic11', 32], ['ic12', 64], ['ic07', 128],
  ['ic13', 256], ['ic08', 256], ['ic14', 512], ['ic09', 512], ['ic10', 1024],
];

async function render(browser, size) {
  const page = await browser.newPage({ viewport: { width: size, height: size }, deviceScaleFactor: 1 });
  try {
    await page.setContent(`<html><body style="margin:0;background:transparent">
      <img id="logo" width="${size}" height="${size}" style="display:block" src="${src}"></body></html>`);
    await page.waitForFunction(() => document.getElementById('logo').complete);
    return await page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: size, height: size } });
  } finally {
    await page.close();
  }
}

// An icns file: "icns" and the total length, then per entry its type, its
// length including this 8-byte header, and the PNG; lengths are big-endian.
function icns(entries) {
  const head = (type, len) => {
    const b = Buffer.alloc(8);
    b.write(type, 0, 'latin1');
    b.writeUInt32BE(len, 4);
    return b;
  };
  const parts = entries.flatMap(([type, png]) => [head(type, png.length + 8), png]);
  const body = Buffer.concat(parts);
  return Buffer.concat([head('icns', body.length + 8), body]);
}

// The Windows icon's sizes; each entry holds a PNG, as Windows Vista and later read them.
const icoSizes = [16, 24, 32, 48, 64, 256];

// An ico file: a 6-byte header (0, type 1, count), a 16-byte directory entry
// per image (width and height, 0 meaning 256; no palette; 1 plane; 32 bits per
// pixel; the data's length and offset), then the PNGs; little-endian.
function ico(entries) {
  const head = Buffer.alloc(6);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(entries.length, 4);
  let offset = 6 + 16 * entries.length;
  const dir = entries.map(([size, png]) => {
    const e = Buffer.alloc(16);
    e.writeUInt8(size >= 256 ? 0 : size, 0);
    e.writeUInt8(size >= 256 ? 0 : size, 1);
    e.writeUInt16LE(1, 4);
    e.writeUInt16LE(32, 6);
    e.writeUInt32LE(png.length, 8);
    e.writeUInt32LE(offset, 12);
    offset += png.length;
    return e;
  });
  return Buffer.concat([head, ...dir, ...entries.map(([, png]) => png)]);
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--force-color-profile=srgb'],
  });
  try {
    if (process.argv[2] === '--icns') {
      const out = process.argv[3];
      const pngs = new Map();
      for (const [, size] of icnsTypes)
        if (!pngs.has(size)) pngs.set(size, await render(browser, size));
      fs.writeFileSync(out, icns(icnsTypes.map(([type, size]) => [type, pngs.get(size)])));
      console.log(out);
      return;
    }
    if (process.argv[2] === '--ico') {
      const out = process.argv[3];
      const entries = [];
      for (const size of icoSizes) entries.push([size, await render(browser, size)]);
      fs.writeFileSync(out, ico(entries));
      console.log(out);
      return;
    }
    for (const size of [16, 32, 48, 128]) {
      const out = path.join(root, 'extension/icons', `${size}.png`);
      fs.writeFileSync(out, await render(browser, size));
      console.log(path.relative(root, out));
    }
  } finally {
    await browser.close();  // also removes the throwaway profile
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
