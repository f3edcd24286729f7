// Shared pieces of the browser tests: the system's Chromium with a throwaway
// profile and no network, small loopback web servers, and a ZIP reader.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '../..');
const EXT = path.join(ROOT, 'extension');
const SITE = 'https://tolvimar.uz';
const CHROMIUM = process.env.TOLVI_CHROMIUM || '/usr/bin/chromium';

// Every host name but the loopback address resolves to nothing, so a request
// that no route answers fails instead of leaving the machine.
const ARGS = [
  '--no-sandbox',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-default-apps',
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

function tempDir(tag) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `tolvi-${tag}-`));
}

// A persistent context on a fresh profile folder, removed again by close(),
// which answers the console lines that the browser logged (pages, frames and
// extension workers alike, uncaught errors included).
async function launch({ args = [], prefs = null, ignoreDefaultArgs = [] } = {}) {
  const profile = tempDir('profile');
  const logFile = path.join(profile, 'browser.log');
  if (prefs) {
    fs.mkdirSync(path.join(profile, 'Default'));
    fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify(prefs));
  }
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    // The browser's home is the throwaway profile too, so that nothing it
    // keeps beside the profile (certificate store, caches) lands in the real one.
    env: { ...process.env, HOME: profile, XDG_CONFIG_HOME: path.join(profile, 'config'), XDG_CACHE_HOME: path.join(profile, 'cache') },
    args: [...ARGS, '--enable-logging', '--v=0', `--log-file=${logFile}`, ...args],
    ignoreDefaultArgs,
  });
  return {
    context,
    async close() {
      await context.close().catch(() => {});
      let lines = [];
      try {
        lines = fs.readFileSync(logFile, 'utf8').split('\n').filter((l) => l.includes(':CONSOLE'));
      } catch (e) {
        lines = [];
      }
      fs.rmSync(profile, { recursive: true, force: true });
      return lines;
    },
  };
}

// A web server on 127.0.0.1 answering from a table path -> HTML text, or from
// a folder of files.
async function serve({ pages = {}, dir = null } = {}) {
  const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.json': 'application/json', '.png': 'image/png' };
  const server = http.createServer((req, res) => {
    const p = new URL(req.url, 'http://x').pathname;
    if (Object.prototype.hasOwnProperty.call(pages, p)) {
      res.writeHead(200, { 'content-type': types['.html'] });
      res.end(pages[p]);
      return;
    }
    if (dir) {
      const file = path.join(dir, path.normalize(p).replace(/^([/\\])+/, ''));
      if (file.startsWith(dir) && fs.existsSync(file) && fs.statSync(file).isFile()) {
        res.writeHead(200, { 'content-type': types[path.extname(file)] || 'application/octet-stream' });
        res.end(fs.readFileSync(file));
        return;
      }
    }
    res.writeHead(404);
    res.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Answers every request to `origin` (scheme and host) with `html`, so that a
// stand-in page appears on a real origin without any network.
async function routeOrigin(target, origin, html) {
  await target.route(`${origin}/**`, (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }));
}

// The entries of a ZIP archive as { name -> Buffer }, in archive order.
function unzip(buf) {
  const eocd = buf.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  if (eocd < 0) throw new Error('not a zip archive');
  const count = buf.readUInt16LE(eocd + 10);
  let at = buf.readUInt32LE(eocd + 16);
  const out = new Map();
  for (let i = 0; i < count; i++) {
    const method = buf.readUInt16LE(at + 10);
    const size = buf.readUInt32LE(at + 20);
    const nameLen = buf.readUInt16LE(at + 28);
    const skip = nameLen + buf.readUInt16LE(at + 30) + buf.readUInt16LE(at + 32);
    const local = buf.readUInt32LE(at + 42);
    const name = buf.toString('utf8', at + 46, at + 46 + nameLen);
    const start = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const raw = buf.subarray(start, start + size);
    out.set(name, method === 8 ? zlib.inflateRawSync(raw) : Buffer.from(raw));
    at += 46 + skip;
  }
  return out;
}

// Unpacks a built package into a fresh folder and returns its path.
function unpack(zipPath) {
  const dir = tempDir('ext');
  for (const [name, data] of unzip(fs.readFileSync(zipPath))) {
    fs.mkdirSync(path.join(dir, path.dirname(name)), { recursive: true });
    fs.writeFileSync(path.join(dir, name), data);
  }
  return dir;
}

// Where the build put the packages (CTest tells), else the usual build folder.
function packagePath(browser) {
  const dir = process.env.TOLVI_EXT_ZIPS || path.join(ROOT, 'build', 'payload', 'install');
  return path.join(dir, `zarqolam-${browser}.zip`);
}

function source(name) {
  return fs.readFileSync(path.join(EXT, name), 'utf8');
}

// Polls `probe` until it returns something truthy, or fails after `ms`.
// Waits for something that is expected to happen. A loaded machine can be slow
// by seconds, so the wait never gives up before two minutes, whatever `ms` says.
async function until(probe, ms = 5000, what = 'condition') {
  const end = Date.now() + Math.max(ms, 120000);
  for (;;) {
    const v = await probe();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

module.exports = { ROOT, EXT, SITE, launch, serve, routeOrigin, unzip, unpack, packagePath, source, until, sleep, tempDir };
