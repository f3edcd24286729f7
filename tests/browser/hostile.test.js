// The built Chrome package against hostile input: markup from the site meant
// to run in the user's page, pages that never finish loading, selected
// passwords, and a site frame that tries to take the panel over. The site is a
// stand-in on its real origin, the user's pages come from a loopback server,
// and the extension reaches them through the grant that a click on its
// toolbar button gives, as it does for users.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const { SITE, launch, routeOrigin, unpack, packagePath, until } = require('./helpers');

// The site: records what the panel sends; the test speaks for it. Its button
// tries to take the panel's place, as content replacing the site could.
const STAND_IN = `<!doctype html><meta charset="utf-8"><body>
<button id="leave" onclick="try { top.location = 'https://elsewhere.test/'; got.push('left'); } catch (e) { got.push(e.name); }">x</button>
<script>
  window.got = [];
  addEventListener('message', (e) => { if (e.data && e.data.type) got.push(e.data); });
</script>`;

// A 1x1 PNG picture.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

// A picture as the site may send it: SVG in base64. Its scripts would tell the
// page (a message crosses origins) if they ever ran.
const svg = (inside) => 'data:image/svg+xml;base64,' + Buffer.from(
  `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20" onload="top.postMessage('svg onload', '*')">${inside}` +
  '<text x="0" y="15">إنما</text></svg>').toString('base64');
const SVG = svg('');
const SVG_SCRIPTED = svg("<script>top.postMessage('svg script', '*'); top.pwned = 'svg script';</script>" +
  "<animate onbegin=\"top.postMessage('svg animate', '*')\" attributeName=\"x\" dur=\"1s\"/>");

// The user's pages. /hang answers part of a page and never the rest, /silent
// never answers at all. The editor notes any message it gets: none should come.
const EDITOR = '<!doctype html><meta charset="utf-8"><body><div id="f" contenteditable="true"><p>Matn</p></div>' +
  '<script>addEventListener("message", (e) => { window.pwned = "message: " + e.data; });</script>';
const PAGES = {
  '/editor': EDITOR,
  '/stuck': '<!doctype html><meta charset="utf-8"><body><textarea id="f">ab قال cd</textarea>' +
    '<iframe src="/hang"></iframe><iframe src="/silent"></iframe>',
  '/password': '<!doctype html><meta charset="utf-8"><body><input id="pw" type="password" value="سر الله 123">' +
    '<textarea id="f">ab بسم الله cd</textarea>',
};

let browser;
let server;
let held = [];
let worker;
let id;
let cdp;
let panel;
let site;
let serial = 0;

test.before(async () => {
  server = http.createServer((req, res) => {
    const p = new URL(req.url, 'http://x').pathname;
    if (p === '/hang') {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.write('<!doctype html><body>…');
      held.push(res);
    } else if (p === '/silent') {
      held.push(res);
    } else if (PAGES[p]) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(PAGES[p]);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const dir = unpack(packagePath('chrome'));
  browser = await launch({
    // The debugging switch lets the test click the toolbar button.
    args: [`--disable-extensions-except=${dir}`, `--load-extension=${dir}`,
      '--disable-features=DisableLoadExtensionCommandLineSwitch', '--enable-unsafe-extension-debugging'],
    ignoreDefaultArgs: ['--disable-extensions'],
  });
  browser.dir = dir;
  const { context } = browser;
  await routeOrigin(context, SITE, STAND_IN);
  await routeOrigin(context, 'https://elsewhere.test', '<!doctype html><p>elsewhere</p>');
  worker = context.serviceWorkers()[0] || await context.waitForEvent('serviceworker', { timeout: 15000 });
  id = new URL(worker.url()).host;
  cdp = await context.browser().newBrowserCDPSession();
  panel = await context.newPage();
  await panel.goto(`chrome-extension://${id}/panel.html`);
  site = await until(() => panel.frames().find((f) => f.url().startsWith(SITE + '/index.html')), 5000, 'site frame');
  await site.waitForFunction(() => Array.isArray(window.got));
  // A loaded machine may take seconds to script a page; the deadline itself is
  // tested against a stand-in, so here it only has to stay out of the way.
  const patient = () => { zarqRun.deadline = 600000; };
  await worker.evaluate(patient);
  await panel.evaluate(patient);
});

test.after(async () => {
  await browser.close();
  for (const res of held) res.destroy();
  await new Promise((resolve) => server.close(resolve));
  fs.rmSync(browser.dir, { recursive: true, force: true });
});

// Opens one of the user's pages in front of the panel, lets `prepare` set its
// focus and selection, and clicks the toolbar button for it: the grant lasts
// until the tab navigates. The button opens the panel by default; with that
// off the click is a plain grant, like a click on a menu item.
async function userPage(path, prepare) {
  const page = await browser.context.newPage();
  const url = `http://127.0.0.1:${server.address().port}${path}?n=${++serial}`;
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForSelector('#f');
  if (prepare) await page.evaluate(prepare);
  await worker.evaluate(() => chrome.sidePanel.setPanelBehavior({ openPanelOnActionClick: false }));
  const { targetInfos } = await cdp.send('Target.getTargets', { filter: [{ type: 'tab' }] });
  const tab = targetInfos.find((t) => t.url === url);
  await cdp.send('Extensions.triggerAction', { id, targetId: tab.targetId });
  await page.bringToFront();
  // The grant arrives on its own time: wait until the front tab can be scripted.
  await until(() => worker.evaluate(async () => {
    try {
      const [t] = await chrome.tabs.query({ active: true, lastFocusedWindow: true });
      await chrome.scripting.executeScript({ target: { tabId: t.id }, func: () => 1 });
      return true;
    } catch (e) {
      return false;
    }
  }), 15000, 'the grant for the page');
  return page;
}

// What the site has received since `from`.
const got = (from = 0) => site.evaluate((n) => window.got.slice(n), from);
async function ask(msg, what) {
  const from = (await got()).length;
  await site.evaluate((m) => parent.postMessage(m, '*'), msg);
  return (await until(async () => (await got(from)).length > 0 && got(from), 15000, what))[0];
}

// Run inside the user's page: clicks what can be clicked, waits until a
// broken picture of its own has failed to load (by then those inserted before
// it have too), and reports what ran and what active content is left.
async function inspect() {
  for (const el of document.querySelectorAll('#f a, #f button, #f input')) el.click();
  // Pictures that load have been drawn (and their insides had their chance) before the look.
  await Promise.all(Array.from(document.querySelectorAll('#f img'), (img) => img.decode().catch(() => {})));
  return new Promise((resolve) => {
    const probe = new Image();
    probe.onerror = () => {
      const bad = [];
      for (const el of document.querySelectorAll('#f *')) {
        if (!['P', 'BR', 'B', 'STRONG', 'I', 'EM', 'U', 'SUP', 'SUB', 'SPAN', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'IMG'].includes(el.tagName)) bad.push(el.tagName);
        for (const a of el.attributes) {
          if (!['dir', 'lang', 'src'].includes(a.name)) bad.push(`${el.tagName} ${a.name}`);
        }
        if (el.tagName === 'IMG' && !/^data:image\/(png|svg\+xml);base64,/.test(el.getAttribute('src'))) bad.push('IMG ' + el.getAttribute('src'));
      }
      resolve({ ran: window.pwned || null, bad, html: document.getElementById('f').innerHTML });
    };
    probe.src = '/missing.png?' + Math.random();
  });
}

test('markup from the site never runs in the user\'s page, inserted or inserted again', async (t) => {
  const hostile = [
    { name: 'image with an error handler', html: '<p>a<img src="x" onerror="top.pwned=\'img\'">b</p>' },
    { name: 'SVG animation', html: '<svg><animate onbegin="top.pwned=\'svg\'" attributeName="x" dur="1s"></animate><text>t</text></svg>' },
    { name: 'frame with srcdoc', html: '<iframe srcdoc="<script>parent.pwned=\'srcdoc\'</script>"></iframe>' },
    { name: 'javascript: link', html: '<a href="javascript:top.pwned=\'link\'">bos</a>', keeps: 'bos' },
    {
      name: 'form with a password box',
      html: '<form action="https://elsewhere.test/"><input type="password" name="p"><button formaction="javascript:top.pwned=\'form\'">Yubor</button></form>',
      keeps: 'Yubor',
    },
    {
      name: 'parser tricks',
      html: '<math><mtext><table><mglyph><style><img src=x onerror="top.pwned=\'mxss\'"></style></mglyph></table></mtext></math>' +
        '<noscript><p title="</noscript><img src=x onerror=top.pwned=\'noscript\'>"></p></noscript>',
    },
    {
      name: 'elements and attributes that act',
      html: '<p onclick="top.pwned=\'click\'" style="color:red" id="x" class="c">p</p><object data="javascript:top.pwned=1"></object>' +
        '<embed src="javascript:top.pwned=1"><meta http-equiv="refresh" content="0;url=javascript:top.pwned=1"><base href="https://elsewhere.test/">' +
        '<img src="https://elsewhere.test/track.png"><img src="javascript:top.pwned=1"><script>top.pwned=\'script\'</script>',
    },
    {
      name: 'picture and the rest, in picture mode',
      mode: 'picture',
      picHtml: `<img src="${PNG}" onload="top.pwned='pic'">`,
      restHtml: '<p>Buxoriy<img src="x" onerror="top.pwned=\'rest\'"></p><script>top.pwned=\'script\'</script>',
    },
    // Kept as a picture: an <img> never runs what an SVG holds.
    { name: 'SVG picture with scripts inside', mode: 'picture', picHtml: `<p dir="rtl"><img src="${SVG_SCRIPTED}"></p>`, pic: SVG_SCRIPTED },
  ];
  for (const c of hostile) {
    const job = { html: c.html || '', text: 'matn', mode: c.mode || 'text', picHtml: c.picHtml || '', restHtml: c.restHtml || '', pic: c.pic || PNG };
    await t.test(c.name, async () => {
      const focus = () => {
        const el = document.getElementById('f');
        el.focus();
        getSelection().collapse(el, el.childNodes.length);
      };
      const page = await userPage('/editor', focus);
      const reply = await ask({ type: 'zarq-insert', ...job }, 'the answer');
      assert.equal(reply.type, 'zarq-result');
      assert.equal(reply.ok, true, 'inserted');
      if (c.pic) assert.equal(reply.pic, '', 'the picture was kept');
      const seen = await page.evaluate(inspect);
      assert.equal(seen.ran, null, seen.html);
      assert.deepEqual(seen.bad, [], seen.html);
      if (c.keeps) assert.ok(seen.html.includes(c.keeps), 'its text is kept: ' + seen.html);
      await page.close();

      // Inserting again replays the kept job from the background.
      const again = await userPage('/editor', focus);
      const kept = await worker.evaluate(async () => (await chrome.storage.local.get('zarqLast')).zarqLast);
      assert.deepEqual(kept, job);
      const tabId = await worker.evaluate(async () => (await chrome.tabs.query({ active: true, lastFocusedWindow: true }))[0].id);
      await worker.evaluate((tab) => insertAgain({ id: tab }), tabId);
      const after = await again.evaluate(inspect);
      assert.notEqual(after.html, '<p>Matn</p>', 'inserted again');
      assert.equal(after.ran, null, after.html);
      assert.deepEqual(after.bad, [], after.html);
      await again.close();
    });
  }
});

test('the formatting that items need and a PNG or SVG picture arrive intact', async (t) => {
  const formatting = '<p dir="rtl" lang="ar">بسم <b>الله</b></p><p lang="uz"><strong>a</strong> <i>b</i> <em>c</em> <u>d</u> ' +
    'x<sup>1</sup>y<sub>2</sub> <span dir="ltr">e</span></p><ul><li>bir</li></ul><ol><li>ikki</li></ol><blockquote>iqtibos</blockquote>';
  const want = ['p[dir="rtl"][lang="ar"] b', 'p[lang="uz"] strong', 'i', 'em', 'u', 'sup', 'sub', 'span[dir="ltr"]', 'ul > li', 'ol > li', 'blockquote'];
  const cases = [
    { name: 'as text', job: { html: formatting, text: 'matn', mode: 'text', picHtml: '', restHtml: '', pic: '' }, want },
    {
      name: 'as a picture with the rest',
      job: { html: '<p>matn</p>', text: 'matn', mode: 'picture', picHtml: `<p dir="rtl"><img src="${PNG}"></p>`, restHtml: formatting, pic: PNG },
      // The editor merges the first paragraph of the rest into the picture's.
      want: [`img[src="${PNG}"]`, 'p[dir="rtl"] b', ...want.slice(1)],
    },
    {
      name: 'as an SVG picture with the rest',
      job: { html: '<p>matn</p>', text: 'matn', mode: 'picture', picHtml: `<p dir="rtl"><img src="${SVG}"></p>`, restHtml: formatting, pic: SVG },
      want: [`img[src="${SVG}"]`, 'p[dir="rtl"] b', ...want.slice(1)],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await userPage('/editor', () => {
        const el = document.getElementById('f');
        el.focus();
        getSelection().collapse(el, el.childNodes.length);
      });
      const reply = await ask({ type: 'zarq-insert', ...c.job }, 'the answer');
      assert.deepEqual(reply, { type: 'zarq-result', ok: true, ask: false, pic: '', error: '' });
      const missing = await page.evaluate((list) => list.filter((s) => !document.querySelector('#f ' + s)), c.want);
      assert.deepEqual(missing, [], await page.evaluate(() => document.getElementById('f').innerHTML));
      assert.ok((await page.evaluate(() => document.getElementById('f').textContent)).includes('iqtibos'));
      await page.close();
    });
  }
});

test('a page with frames that never finish loading still gets every answer', async () => {
  const page = await userPage('/stuck', () => {
    const el = document.getElementById('f');
    el.focus();
    el.setSelectionRange(3, 6);
  });
  assert.deepEqual(await ask({ type: 'zarq-selection-now' }, 'the selection'), { type: 'zarq-search', q: 'قال' });
  await site.evaluate(() => parent.postMessage({ type: 'zarq-live', on: true }, '*'));
  const live = await until(async () => (await got()).find((m) => m.live), 15000, 'a live search');
  assert.deepEqual(live, { type: 'zarq-search', q: 'قال', live: true });
  await site.evaluate(() => parent.postMessage({ type: 'zarq-live', on: false }, '*'));
  assert.deepEqual(await ask({ type: 'zarq-insert', html: '<p>x</p>', text: 'matn', mode: 'text' }, 'the insert answer'),
    { type: 'zarq-result', ok: true, ask: false, pic: '', error: '' });
  assert.equal(await page.evaluate(() => document.getElementById('f').value), 'ab matn cd');
  await page.close();
});

test('a selected password is never sent', async () => {
  const page = await userPage('/password', () => {
    const pw = document.getElementById('pw');
    pw.focus();
    pw.select();
  });
  assert.deepEqual(await ask({ type: 'zarq-selection-now' }, 'the selection'), { type: 'zarq-search', q: '' });
  const from = (await got()).length;
  await site.evaluate(() => parent.postMessage({ type: 'zarq-live', on: true }, '*'));
  // Live search keeps looking; once the focus moves to the text area, its
  // selection is what goes out, and nothing before it.
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 1200)));
  await page.evaluate(() => {
    const f = document.getElementById('f');
    f.focus();
    f.setSelectionRange(3, 11);
  });
  await until(async () => (await got(from)).some((m) => m.live), 15000, 'a live search');
  await site.evaluate(() => parent.postMessage({ type: 'zarq-live', on: false }, '*'));
  const sent = (await got(from)).filter((m) => m.type === 'zarq-search');
  assert.deepEqual(sent, [{ type: 'zarq-search', q: 'بسم الله', live: true }]);
  await page.close();
});

test('the site frame cannot navigate the panel', async () => {
  const before = panel.url();
  const from = (await site.evaluate(() => window.got.length));
  await site.click('#leave');
  const [tried] = await site.evaluate((n) => window.got.slice(n), from);
  assert.equal(tried, 'SecurityError');
  assert.equal(panel.url(), before);
  assert.ok(panel.frames().includes(site), 'the site is still in its frame');
});
