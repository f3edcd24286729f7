// The panel: shows the site in its frame and answers the site's messages. It
// talks to nothing but that frame, and only while the frame holds the site.
'use strict';

const SITE = 'https://tolvimar.uz';
const api = typeof browser !== 'undefined' ? browser : chrome;
const frame = document.getElementById('app');

const CHOICES = {
  extInsert: ['ask', 'text', 'picture'],
  script: ['cyrl', 'latn', 'new'],
  apos: ['mod', 'typo', 'ascii'],
};
const DAY = /^\d{4}-\d{1,2}-\d{1,2}$/;
const ARABIC = /[\u0600-\u06FF]/;

let ready = false;
let taking = Promise.resolve();
let live = { timer: 0, last: '', busy: false };

function text(v) {
  return typeof v === 'string' ? v : '';
}

function area() {
  return api.storage.session || api.storage.local;
}

// Sends to the frame only while it shows the site: the browser drops the
// message when the frame's origin is another.
function post(msg) {
  try {
    frame.contentWindow.postMessage(msg, SITE);
  } catch (e) {
    // the frame is gone
  }
}

function reply(answer) {
  post({
    type: 'zarq-result',
    ok: answer === true || answer === 'nopic',
    ask: answer === 'ask',
    pic: answer === 'nopic' ? 'none' : '',
    error: '',
  });
}

async function activeTab() {
  const tabs = await api.tabs.query({ active: true, currentWindow: true });
  return tabs && tabs[0];
}

async function selectedText() {
  const tab = await activeTab();
  if (!tab) return '';
  return text(await zarqRun(api, tab.id, zarqSelectedText, () => []));
}

// Hands a search request that the menu or the shortcut left to the site, once.
// Requests are taken one after another so that one is never sent twice.
function takeSearch() {
  taking = taking.then(async () => {
    if (!ready) return;
    try {
      const got = await area().get('zarqSearch');
      const req = got && got.zarqSearch;
      if (!req || typeof req !== 'object' || !text(req.q)) return;
      await area().remove('zarqSearch');
      if (Date.now() - Number(req.t) < 120000) post({ type: 'zarq-search', q: req.q });
    } catch (e) {
      // left for the next try
    }
  });
  return taking;
}

async function onReady() {
  ready = true;
  let got = {};
  try {
    got = (await api.storage.sync.get(['extInsert', 'script', 'apos', 'dayPref'])) || {};
  } catch (e) {
    got = {};
  }
  const msg = { type: 'zarq-pref', extInsert: text(got.extInsert), script: text(got.script), apos: text(got.apos), dayAt: 0 };
  const d = got.dayPref;
  if (d && typeof d === 'object' && !Array.isArray(d)) {
    msg.day = Boolean(d.day);
    msg.dayHide = d.dayHide == null ? '' : String(d.dayHide);
    msg.dayAt = typeof d.dayAt === 'number' && Number.isFinite(d.dayAt) ? d.dayAt : 0;
  }
  post(msg);
  await takeSearch();
}

// Keeps the site's choices in synced storage; values outside their sets are
// dropped without a word.
async function onPref(m) {
  const put = {};
  for (const [key, allowed] of Object.entries(CHOICES)) {
    if (allowed.includes(m[key])) put[key] = m[key];
  }
  if (typeof m.day === 'boolean' && typeof m.dayAt === 'number' && Number.isFinite(m.dayAt) && m.dayAt > 0) {
    put.dayPref = { day: m.day, dayHide: typeof m.dayHide === 'string' && DAY.test(m.dayHide) ? m.dayHide : '', dayAt: m.dayAt };
  }
  if (Object.keys(put).length === 0) return;
  try {
    await api.storage.sync.set(put);
  } catch (e) {
    // the site keeps its own copy
  }
}

async function onSelectionNow() {
  let q = '';
  try {
    q = (await selectedText()).slice(0, 500);
  } catch (e) {
    q = '';
  }
  post({ type: 'zarq-search', q });
}

// One step of the live search: sends the page's selection when it holds Arabic
// letters and has changed since the last step. Each round (from one switch to
// the next) keeps its own busy flag, so a page that hangs stalls no later round.
async function liveTick() {
  const round = live;
  if (document.hidden || round.busy) return;
  round.busy = true;
  try {
    const sel = await selectedText();
    if (round === live && ARABIC.test(sel) && sel !== round.last) {
      round.last = sel;
      post({ type: 'zarq-search', q: sel.slice(0, 400), live: true });
    }
  } catch (e) {
    // no page to read: the next tick tries again
  } finally {
    round.busy = false;
  }
}

function onLive(m) {
  clearInterval(live.timer);
  live = { timer: 0, last: '', busy: false };
  if (m.on === true) live.timer = setInterval(liveTick, 500);
}

function insertJob(m) {
  return {
    html: text(m.html),
    text: text(m.text),
    mode: CHOICES.extInsert.includes(m.mode) ? m.mode : 'text',
    picHtml: text(m.picHtml),
    restHtml: text(m.restHtml),
    pic: text(m.pic),
  };
}

async function onInsert(m) {
  let answer = false;
  try {
    const job = insertJob(m);
    const tab = await activeTab();
    if (tab) {
      answer = await zarqRun(api, tab.id, zarqInsertHere, (all) => [job, !all]);
      if (answer === true || answer === 'nopic') {
        // Kept for "insert again", which never asks.
        try {
          await api.storage.local.set({ zarqLast: { ...job, mode: job.mode === 'ask' ? 'text' : job.mode } });
        } catch (e) {
          // the insert itself went through
        }
      }
    }
  } catch (e) {
    answer = false;
  }
  reply(answer);
}

window.addEventListener('message', (e) => {
  if (e.origin !== SITE || e.source !== frame.contentWindow) return;
  const m = e.data;
  if (!m || typeof m !== 'object') return;
  switch (m.type) {
    case 'zarq-ready': onReady(); break;
    case 'zarq-pref': onPref(m); break;
    case 'zarq-insert': onInsert(m); break;
    case 'zarq-selection-now': onSelectionNow(); break;
    case 'zarq-live': onLive(m); break;
    default: break;
  }
});

try {
  api.storage.onChanged.addListener((changes) => {
    if (changes && changes.zarqSearch && changes.zarqSearch.newValue) takeSearch();
  });
} catch (e) {
  // without change events a search waits for the next ready
}
