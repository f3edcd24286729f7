// Functions that run inside web pages through the scripting interface, and the
// helper that runs them. The browser serialises a page function's source, so
// zarqInsertHere and zarqSelectedText must not use anything outside their own
// bodies: no helpers, no constants, no extension API.
'use strict';

// Inserts an insert job into the focused field of this frame. Answers true
// (inserted), "ask" (rich editor, no way of inserting chosen), "nopic" (the
// editor dropped the picture, the job went in as text) or false (nothing
// usable here). `descend` allows stepping into focused same-origin frames.
function zarqInsertHere(job, descend) {
  const host = String(location.hostname).toLowerCase();
  // Docs draws its text on a canvas: typing into it goes nowhere.
  if (host === 'docs.google.com' || host.endsWith('.docs.google.com')) return false;

  let el = document.activeElement;
  while (el && el.tagName === 'IFRAME') {
    if (!descend) return false;
    let inner = null;
    try {
      inner = el.contentDocument;
    } catch (e) {
      inner = null;
    }
    if (!inner) return false;  // another origin
    el = inner.activeElement;
  }
  if (!el) return false;

  const doc = el.ownerDocument;
  const text = typeof job.text === 'string' ? job.text : '';

  // Markup from the site lands in someone else's page: it is parsed inert and
  // rebuilt from formatting alone, so nothing in it can run or act there.
  const clean = (html) => {
    const site = 'https://tolvimar.uz';  // the panel's site: pictures may come from there
    const keep = ['P', 'BR', 'B', 'STRONG', 'I', 'EM', 'U', 'SUP', 'SUB', 'SPAN', 'UL', 'OL', 'LI', 'BLOCKQUOTE', 'IMG'];
    // Elements whose content is code, a document or a control, not text.
    const gone = ['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT', 'NOEMBED', 'NOFRAMES', 'IFRAME', 'FRAME', 'FRAMESET',
      'OBJECT', 'EMBED', 'TEXTAREA', 'SELECT', 'TITLE', 'XMP', 'PLAINTEXT'];
    const picture = (value) => {
      const v = String(value || '').trim();
      // An <img> shows SVG as a still picture, never running its scripts;
      // base64 alone, so the address itself holds no markup.
      if (/^data:image\/(png|jpeg|webp|svg\+xml);base64,[A-Za-z0-9+/]*={0,2}$/.test(v)) return v;
      try {
        const u = new URL(v);
        if (u.origin === site) return u.href;
      } catch (e) {
        // not an absolute address
      }
      return '';
    };
    const out = document.implementation.createHTMLDocument('');
    const copy = (from, to) => {
      for (const node of Array.from(from.childNodes)) {
        if (node.nodeType === 3) {
          to.appendChild(out.createTextNode(node.data));
          continue;
        }
        if (node.nodeType !== 1 || node.namespaceURI !== 'http://www.w3.org/1999/xhtml' || gone.includes(node.tagName)) continue;
        if (!keep.includes(node.tagName)) {
          copy(node, to);
          continue;
        }
        const made = out.createElement(node.tagName.toLowerCase());
        for (const name of ['dir', 'lang']) {
          if (node.hasAttribute(name)) made.setAttribute(name, node.getAttribute(name));
        }
        if (node.tagName === 'IMG') {
          const src = picture(node.getAttribute('src'));
          if (!src) continue;
          made.setAttribute('src', src);
        }
        to.appendChild(made);
        copy(node, made);
      }
    };
    const box = out.createElement('div');
    copy(new DOMParser().parseFromString(String(html || ''), 'text/html').body, box);
    return box.innerHTML;
  };
  const run = (command, value) => {
    try {
      return doc.execCommand(command, false, value) === true;
    } catch (e) {
      return false;
    }
  };

  const tag = el.tagName;
  const type = tag === 'INPUT' ? String(el.getAttribute('type') || '').toLowerCase() : '';
  if (tag === 'TEXTAREA' || (tag === 'INPUT' && ['', 'text', 'search', 'url', 'email'].includes(type))) {
    if (el.readOnly || el.disabled) return false;
    el.focus();
    // The editing command keeps the field's undo history and fires its events.
    if (!run('insertText', text)) {
      const value = el.value;
      let start = null;
      let end = null;
      try {
        start = el.selectionStart;
        end = el.selectionEnd;
      } catch (e) {
        start = null;
      }
      if (typeof start !== 'number') start = end = value.length;
      el.value = value.slice(0, start) + text + value.slice(end);
      try {
        el.setSelectionRange(start + text.length, start + text.length);
      } catch (e) {
        // email fields have no selection API; the caret stays where it lands
      }
      const view = doc.defaultView || window;
      el.dispatchEvent(new view.Event('input', { bubbles: true }));
    }
    return true;
  }

  if (!el.isContentEditable) return false;
  if (job.mode === 'ask') return 'ask';
  el.focus();

  // The line break keeps the first inserted block (the right-to-left Arabic
  // paragraph) from merging into the line the caret is on.
  const asText = () => run('insertHTML', '<br>' + clean(job.html)) || run('insertText', text);
  const picHtml = typeof job.picHtml === 'string' ? clean(job.picHtml) : '';
  if (job.mode !== 'picture' || !picHtml) return asText();
  if (!run('insertHTML', '<br>' + picHtml)) return asText() ? 'nopic' : false;

  // Some editors take a pasted picture out again a moment later.
  return new Promise((resolve) => {
    setTimeout(() => {
      try {
        el.focus();
        const want = String(job.pic || '').slice(0, 160);
        const kept = Array.from(el.getElementsByTagName('img')).some((img) => {
          if (!img.isConnected || !doc.contains(img)) return false;
          return String(img.getAttribute('src') || '').slice(0, 160) === want ||
            String(img.src || '').slice(0, 160) === want;
        });
        if (!kept) {
          resolve(asText() ? 'nopic' : false);
          return;
        }
        const rest = clean(job.restHtml);
        if (rest) run('insertHTML', rest);
        resolve(true);
      } catch (e) {
        resolve(false);
      }
    }, 200);
  });
}

// The selected text of this frame, trimmed: the selection inside a focused
// text field first, else the document's selection. A focused password field
// gives nothing at all.
function zarqSelectedText() {
  let text = '';
  let el = document.activeElement;
  while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
  const type = el && el.tagName === 'INPUT' ? String(el.getAttribute('type') || '').toLowerCase() : '';
  if (el && el.tagName === 'INPUT' && el.type === 'password') return '';
  if (el && (el.tagName === 'TEXTAREA' || (el.tagName === 'INPUT' && ['', 'text', 'search', 'url', 'email'].includes(type)))) {
    try {
      if (typeof el.selectionStart === 'number') text = String(el.value).slice(el.selectionStart, el.selectionEnd);
    } catch (e) {
      text = '';
    }
  }
  if (!text) {
    const sel = document.getSelection();
    text = sel ? String(sel) : '';
  }
  return text.trim();
}

// Runs a page function in every frame of a tab (a frame that may not be
// scripted makes that fail, then only the top frame is tried) and answers the
// first truthy per-frame result, else false. `args(allFrames)` gives the
// argument list for the chosen target. A page that does not answer within
// `zarqRun.deadline` milliseconds counts as false, so every request is answered.
async function zarqRun(api, tabId, func, args) {
  const inject = async () => {
    let results;
    try {
      results = await api.scripting.executeScript({ target: { tabId, allFrames: true }, func, args: args(true), injectImmediately: true });
    } catch (e) {
      results = await api.scripting.executeScript({ target: { tabId }, func, args: args(false), injectImmediately: true });
    }
    for (const r of results || []) {
      if (r && r.result) return r.result;
    }
    return false;
  };
  let timer = 0;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve(false), zarqRun.deadline);
  });
  try {
    return await Promise.race([inject(), late]);
  } finally {
    clearTimeout(timer);
  }
}
zarqRun.deadline = 3000;
