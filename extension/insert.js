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
  const asText = () => run('insertHTML', '<br>' + String(job.html || '')) || run('insertText', text);
  const picHtml = typeof job.picHtml === 'string' ? job.picHtml : '';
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
        if (job.restHtml) run('insertHTML', String(job.restHtml));
        resolve(true);
      } catch (e) {
        resolve(false);
      }
    }, 200);
  });
}

// The selected text of this frame, trimmed: the selection inside a focused
// text field first, else the document's selection.
function zarqSelectedText() {
  let text = '';
  const el = document.activeElement;
  if (el && (el.tagName === 'TEXTAREA' || el.tagName === 'INPUT')) {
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
// argument list for the chosen target.
async function zarqRun(api, tabId, func, args) {
  let results;
  try {
    results = await api.scripting.executeScript({ target: { tabId, allFrames: true }, func, args: args(true) });
  } catch (e) {
    results = await api.scripting.executeScript({ target: { tabId }, func, args: args(false) });
  }
  for (const r of results || []) {
    if (r && r.result) return r.result;
  }
  return false;
}
