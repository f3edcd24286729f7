// Background of the extension: the toolbar button, the context menu and the
// keyboard command. Chrome and Edge run this file as a service worker, Firefox
// as a background script loaded after insert.js.
'use strict';

if (typeof zarqRun !== 'function' && typeof importScripts === 'function') importScripts('insert.js');

const api = typeof browser !== 'undefined' ? browser : chrome;

const MENU = [
  { id: 'zarq-insert', key: 'menuInsert', contexts: ['editable'] },
  { id: 'zarq-again', key: 'menuAgain', contexts: ['editable'] },
  { id: 'zarq-search', key: 'menuSearch', contexts: ['selection'] },
];

// Ignores a rejected promise (or anything that is not a promise).
function quiet(p) {
  if (p && typeof p.catch === 'function') p.catch(() => {});
}

// Where search requests wait for the panel: the session area, which the
// browser empties on restart, or the local one where there is none.
function area() {
  return api.storage.session || api.storage.local;
}

function menus() {
  const make = () => {
    for (const item of MENU) {
      try {
        api.contextMenus.create(
          { id: item.id, title: api.i18n.getMessage(item.key), contexts: item.contexts },
          () => void api.runtime.lastError);
      } catch (e) {
        // an item that cannot be made is left out
      }
    }
  };
  let removed;
  try {
    removed = api.contextMenus.removeAll();
  } catch (e) {
    removed = null;
  }
  if (removed && typeof removed.then === 'function') removed.then(make, make);
  else make();
}

// Must run synchronously inside the menu or command handler: only there does
// the browser take the opening as the user's own action.
function openPanel(tab) {
  try {
    if (api.sidePanel && api.sidePanel.open) {
      const target = typeof tab.windowId === 'number' && tab.windowId >= 0 ? { windowId: tab.windowId } : { tabId: tab.id };
      quiet(api.sidePanel.open(target));
    } else if (api.sidebarAction) {
      quiet(api.sidebarAction.open());
    }
  } catch (e) {
    // no panel then; the user can still open it from the toolbar
  }
}

async function search(text) {
  const q = (typeof text === 'string' ? text : '').trim().slice(0, 500);
  if (q) await area().set({ zarqSearch: { q, t: Date.now() } });
}

async function insertAgain(tab) {
  const got = await api.storage.local.get('zarqLast');
  const job = got && got.zarqLast;
  if (!job || typeof job !== 'object' || !tab) return;
  await zarqRun(api, tab.id, zarqInsertHere, (all) => [job, !all]);
}

async function searchSelection(tab) {
  if (!tab) {
    const tabs = await api.tabs.query({ active: true, currentWindow: true });
    tab = tabs && tabs[0];
  }
  if (!tab) return;
  await search(await zarqRun(api, tab.id, zarqSelectedText, () => []));
}

try {
  if (api.sidePanel && api.sidePanel.setPanelBehavior) {
    quiet(api.sidePanel.setPanelBehavior({ openPanelOnActionClick: true }));
  } else if (api.sidebarAction && api.action) {
    api.action.onClicked.addListener(() => quiet(api.sidebarAction.toggle()));
  }
} catch (e) {
  // the toolbar button keeps its default behaviour
}

api.runtime.onInstalled.addListener(menus);

api.contextMenus.onClicked.addListener((info, tab) => {
  const id = info && info.menuItemId;
  if (id === 'zarq-insert') {
    openPanel(tab);
  } else if (id === 'zarq-search') {
    openPanel(tab);
    quiet(search(info.selectionText));
  } else if (id === 'zarq-again') {
    quiet(insertAgain(tab));
  }
});

api.commands.onCommand.addListener((command, tab) => {
  if (command !== 'search-selection') return;
  if (tab) {
    openPanel(tab);
  } else {
    try {
      if (api.sidebarAction) quiet(api.sidebarAction.open());
    } catch (e) {
      // nothing to open
    }
  }
  quiet(searchSelection(tab));
});
