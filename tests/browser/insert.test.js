// The page functions of insert.js in Chromium, run the way the scripting
// interface runs them: only their own source text, injected into the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const vm = require('vm');
const { launch, serve, routeOrigin, source } = require('./helpers');

// The functions' source texts, as the browser serialises them.
const ctx = vm.createContext({});
vm.runInContext(source('insert.js'), ctx);
const FN = { insert: ctx.zarqInsertHere.toString(), selected: ctx.zarqSelectedText.toString() };

const PIC = 'data:image/png;base64,' + 'A'.repeat(200);
const JOB = {
  html: '<p dir="rtl" lang="ar">إنما الأعمال</p><p lang="uz">Amallar niyatga koʻra</p>',
  text: 'إنما الأعمال — Amallar niyatga koʻra',
  mode: 'text',
  picHtml: `<img src="${PIC}">`,
  restHtml: '<p>Buxoriy, 1</p>',
  pic: PIC,
};

// The site's picture may come as SVG: base64 only, and only as a picture.
const SVG_TEXT = "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'><text x='0' y='15'>إنما</text></svg>";
const SVG = 'data:image/svg+xml;base64,' + Buffer.from(SVG_TEXT).toString('base64');

const PAGE = '<!doctype html><html><head><meta charset="utf-8"></head><body></body></html>';
const FRAME = '<!doctype html><html><head><meta charset="utf-8"></head><body><input id="inner" value="xy"></body></html>';

// Prepares the page: body content, focus, caret, and optional editor quirks.
// Runs inside the page; `quirk` names a behaviour of a real-world editor.
function prepare({ html, focus, caret, quirk }) {
  document.body.innerHTML = html;
  window.inputs = [];
  document.addEventListener('input', (e) => window.inputs.push(e.target.id));
  const doc = document;
  const exec = doc.execCommand.bind(doc);
  if (quirk === 'refuse-insertText') doc.execCommand = (c, ...a) => (c === 'insertText' ? false : exec(c, ...a));
  if (quirk === 'refuse-insertHTML') doc.execCommand = (c, ...a) => (c === 'insertHTML' ? false : exec(c, ...a));
  if (quirk === 'drop-pictures') {
    // Like editors that upload a pasted picture and take it out meanwhile.
    new MutationObserver(() => {
      for (const img of document.querySelectorAll('#f img')) setTimeout(() => img.remove(), 50);
    }).observe(document.body, { childList: true, subtree: true });
  }
  if (focus) {
    const el = document.querySelector(focus);
    el.focus();
    if (caret) {
      if ('selectionStart' in el && el.selectionStart !== null) el.setSelectionRange(caret, caret);
      else {
        const r = document.createRange();
        r.selectNodeContents(el);
        r.collapse(false);
        getSelection().removeAllRanges();
        getSelection().addRange(r);
      }
    }
  }
}

function state() {
  const el = document.getElementById('f');
  return {
    value: el && 'value' in el && el.tagName !== 'DIV' ? el.value : null,
    caret: el && el.tagName !== 'DIV' ? el.selectionStart : null,
    html: el ? el.innerHTML : null,
    inputs: window.inputs,
  };
}

const run = (frame, fn, args) => frame.evaluate(`(${FN[fn]})(...${JSON.stringify(args)})`);
const job = (over) => ({ ...JOB, ...over });

let browser;
let top;
let other;
test.before(async () => {
  browser = await launch();
  top = await serve({ pages: { '/': PAGE, '/frame': FRAME } });
  other = await serve({ pages: { '/frame': FRAME } });
});
test.after(async () => {
  await browser.close();
  await top.close();
  await other.close();
});

async function page() {
  const p = await browser.context.newPage();
  await p.goto(top.origin + '/');
  return p;
}

test('plain text fields get the plain text only, whatever the mode', async (t) => {
  const text = JOB.text;
  const cases = [
    { name: 'text input, picture mode', html: '<input id="f" value="abcd">', mode: 'picture', value: 'ab' + text + 'cd' },
    { name: 'textarea, text mode', html: '<textarea id="f">abcd</textarea>', mode: 'text', value: 'ab' + text + 'cd' },
    { name: 'input without type, ask mode', html: '<input id="f" value="abcd">', mode: 'ask', value: 'ab' + text + 'cd' },
    { name: 'type SEARCH in capitals', html: '<input id="f" type="SEARCH" value="abcd">', mode: 'text', value: 'ab' + text + 'cd' },
    { name: 'insertText refused: selection replaced by hand', html: '<input id="f" type="url" value="abcd">', mode: 'picture', quirk: 'refuse-insertText', value: 'ab' + text + 'cd' },
    { name: 'insertText refused in an email field (no selection API)', html: '<input id="f" type="email" value="abcd">', mode: 'text', quirk: 'refuse-insertText', value: 'abcd' + text, caretless: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      await p.evaluate(prepare, { html: c.html, focus: '#f', caret: 2, quirk: c.quirk });
      assert.equal(await run(p.mainFrame(), 'insert', [job({ mode: c.mode }), true]), true);
      const s = await p.evaluate(state);
      assert.equal(s.value, c.value);
      if (!c.caretless) assert.equal(s.caret, 2 + text.length, 'caret after the inserted text');
      assert.deepEqual(s.inputs, ['f'], 'one input event that reaches the document');
      await p.close();
    });
  }
});

test('fields that must not change answer false', async (t) => {
  const cases = [
    { name: 'read-only text field', html: '<input id="f" readonly value="abcd">', focus: '#f' },
    { name: 'number field', html: '<input id="f" type="number" value="12">', focus: '#f' },
    { name: 'focusable element that is not editable', html: '<div id="f" tabindex="0">abcd</div>', focus: '#f' },
    { name: 'nothing focused', html: '<div id="f">abcd</div>' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      await p.evaluate(prepare, c);
      const before = await p.evaluate(state);
      assert.equal(await run(p.mainFrame(), 'insert', [job({ mode: 'picture' }), true]), false);
      assert.deepEqual(await p.evaluate(state), before);
      await p.close();
    });
  }
});

test('rich-text editors by mode', async (t) => {
  const editor = '<div id="f" contenteditable="true"><p>Matn</p></div>';
  // What marks each part once inserted: the site's markup carries no ids.
  const MARK = { ar: 'dir="rtl"', tr: 'lang="uz"', pic: '<img', rest: 'Buxoriy' };
  const has = (html, ...parts) => parts.every((part) => html.includes(MARK[part]));
  const cases = [
    { name: 'ask: nothing inserted', mode: 'ask', want: 'ask', check: (h) => h === '<p>Matn</p>' },
    { name: 'text: the HTML after a line break', mode: 'text', want: true, check: (h) => has(h, 'ar', 'tr') && !has(h, 'pic') && h.indexOf('<br>') < h.indexOf(MARK.ar) },
    { name: 'unknown mode counts as text', mode: 'bold', want: true, check: (h) => has(h, 'ar', 'tr') && !has(h, 'pic') },
    { name: 'picture without picture HTML: text', mode: 'picture', picHtml: '', want: true, check: (h) => has(h, 'ar', 'tr') && !has(h, 'pic') },
    { name: 'picture kept: picture, then the rest', mode: 'picture', want: true, check: (h) => has(h, 'pic', 'rest') && !has(h, 'ar') && h.indexOf(MARK.pic) < h.indexOf(MARK.rest) },
    { name: 'picture dropped by the editor: text, "nopic"', mode: 'picture', quirk: 'drop-pictures', want: 'nopic', check: (h) => has(h, 'ar', 'tr') && !has(h, 'pic') },
    { name: 'picture recognised by the first 160 characters only', mode: 'picture', pic: PIC.slice(0, 160) + 'other', want: true, check: (h) => has(h, 'pic', 'rest') && !has(h, 'ar') },
    { name: 'picture not recognised: text, "nopic"', mode: 'picture', pic: 'data:image/png;base64,B', want: 'nopic', check: (h) => has(h, 'pic', 'ar') },
    { name: 'an SVG picture in base64 is kept', mode: 'picture', picHtml: `<img src="${SVG}">`, pic: SVG, want: true, check: (h) => h.includes(`<img src="${SVG}">`) && has(h, 'rest') && !has(h, 'ar') },
    // Without base64 the text of an SVG could hide markup: dropped, the job goes in as text.
    { name: 'an SVG picture in plain text is dropped', mode: 'picture', picHtml: `<img src="data:image/svg+xml,${encodeURIComponent(SVG_TEXT)}">`, pic: 'data:image/svg+xml,', want: true, check: (h) => has(h, 'ar', 'tr') && !has(h, 'pic') },
    { name: 'an SVG picture marked utf8 is dropped', mode: 'picture', picHtml: `<img src="data:image/svg+xml;utf8,${SVG_TEXT}">`, pic: 'data:image/svg+xml;utf8,', want: true, check: (h) => has(h, 'ar', 'tr') && !has(h, 'pic') },
    { name: 'HTML refused: plain text', mode: 'text', quirk: 'refuse-insertHTML', want: true, check: (h) => h.includes('Amallar niyatga') && !has(h, 'ar') },
    { name: 'HTML refused in picture mode: plain text, "nopic"', mode: 'picture', quirk: 'refuse-insertHTML', want: 'nopic', check: (h) => h.includes('Amallar niyatga') && !has(h, 'ar', 'pic') },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      await p.evaluate(prepare, { html: editor, focus: '#f', caret: 1, quirk: c.quirk });
      const over = { mode: c.mode };
      if ('picHtml' in c) over.picHtml = c.picHtml;
      if ('pic' in c) over.pic = c.pic;
      assert.equal(await run(p.mainFrame(), 'insert', [job(over), true]), c.want);
      await p.waitForTimeout(c.quirk === 'drop-pictures' ? 100 : 0);
      const { html } = await p.evaluate(state);
      assert.ok(c.check(html), html);
      await p.close();
    });
  }
});

test('focused frames: same origin only, and only when descending', async (t) => {
  const cases = [
    { name: 'same-origin frame, descend', frame: 'same', descend: true, want: true, value: 'xy' + JOB.text },
    { name: 'same-origin frame, no descend', frame: 'same', descend: false, want: false, value: 'xy' },
    { name: 'frame of another origin', frame: 'other', descend: true, want: false, value: 'xy' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      const src = (c.frame === 'same' ? top.origin : other.origin) + '/frame';
      await p.evaluate((s) => new Promise((resolve) => {
        const f = document.createElement('iframe');
        f.id = 'box';
        f.onload = resolve;
        f.src = s;
        document.body.append(f);
      }), src);
      const inner = p.frames().find((f) => f.url() === src);
      await inner.evaluate(() => {
        const el = document.getElementById('inner');
        el.focus();
        el.setSelectionRange(2, 2);
      });
      assert.equal(await p.evaluate(() => document.activeElement.id), 'box');
      assert.equal(await run(p.mainFrame(), 'insert', [job({ mode: 'text' }), c.descend]), c.want);
      assert.equal(await inner.evaluate(() => document.getElementById('inner').value), c.value);
      await p.close();
    });
  }
});

test('Google Docs and its subdomains are refused, look-alikes are not', async (t) => {
  const cases = [
    { host: 'docs.google.com', want: false },
    { host: 'drive.docs.google.com', want: false },
    { host: 'docs.google.com.example.test', want: true },
    { host: 'mydocs.google.com', want: true },
  ];
  for (const c of cases) {
    await t.test(c.host, async () => {
      const p = await browser.context.newPage();
      await routeOrigin(p, `https://${c.host}`, PAGE);
      await p.goto(`https://${c.host}/document/d/1/edit`);
      await p.evaluate(prepare, { html: '<textarea id="f">abcd</textarea>', focus: '#f' });
      assert.equal(await run(p.mainFrame(), 'insert', [job({ mode: 'text' }), true]), c.want);
      assert.equal((await p.evaluate(state)).value !== 'abcd', c.want);
      await p.close();
    });
  }
});

test('selected text: inside the focused field first, else the page selection, trimmed; never a password', async (t) => {
  const cases = [
    { name: 'textarea selection', html: '<textarea id="f">ab  بسم الله  cd</textarea><p id="p">other</p>', select: 'field', want: 'بسم الله' },
    { name: 'input selection', html: '<input id="f" type="search" value="ab بسم cd"><p id="p">other</p>', select: 'field', want: 'بسم' },
    { name: 'page selection', html: '<p id="p">\n  قال رسول الله  \n</p>', select: 'page', want: 'قال رسول الله' },
    { name: 'nothing selected', html: '<p id="p">matn</p>', select: 'none', want: '' },
    { name: 'password field: nothing, not even the page selection', html: '<input id="f" type="Password" value="ab سر123 cd"><p id="p">matn</p>', select: 'field', want: '' },
    { name: 'password field inside a shadow root', html: '<div id="host"></div>', select: 'shadow', want: '' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const p = await page();
      await p.evaluate(prepare, { html: c.html });
      await p.evaluate((how) => {
        const sel = getSelection();
        sel.removeAllRanges();
        let f = document.getElementById('f');
        if (how === 'shadow') {
          const root = document.getElementById('host').attachShadow({ mode: 'open' });
          root.innerHTML = '<input type="password" value="ab سر123 cd">';
          f = root.firstChild;
          how = 'field';
        }
        if (how === 'field') {
          f.focus();
          f.setSelectionRange(2, f.value.length - 2);
        }
        if (how === 'page') {
          const r = document.createRange();
          r.selectNodeContents(document.getElementById('p'));
          sel.addRange(r);
        }
      }, c.select);
      assert.equal(await run(p.mainFrame(), 'selected', []), c.want);
      await p.close();
    });
  }
});
