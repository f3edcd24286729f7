// The window page against a stand-in host: what it calls, and how it answers
// the events that the test sends in the host's place.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { browser, open, axe, mainText } = require('./helpers');

const SITE = 'https://example.test';
const INFO = {
  version: '1.2.1', built: '2026-11-02', os: 'mac', lang: 'uz_latn', offline: true, site: SITE,
  name: 'Толвимар', nameL: 'Tolvimar', quit: 'Cmd+Q',
};

// A snapshot as the host builds it: pick follows the installer's own rule.
function state({ word = {}, font = {}, chrome = {}, edge = {}, firefox = {}, wordRunning = false } = {}) {
  const row = (id, r, pick) => ({ id, found: !!r.found, installed: !!r.installed, ...(r.version ? { version: r.version } : {}), pick });
  return {
    comps: [
      row('word', { found: true, ...word }, true),
      row('font', { found: true, ...font }, !font.installed),
      ...[['chrome', chrome], ['edge', edge], ['firefox', firefox]].map(([id, r]) => row(id, r, !!r.found && !r.installed)),
    ],
    wordRunning,
  };
}
const INSTALLED = state({
  word: { installed: true, version: '1.3.1.0' }, font: { installed: true },
  chrome: { found: true, installed: true, version: '1.3.1' },
});

let br;
test.before(async () => { br = await browser(); });
test.after(async () => { await br.close(); });

// Opens the page on a host with `info` and `snap`, runs `fn(page, h)`, and
// fails on any error the page threw.
async function withHost(opts, fn) {
  const pg = await open(br, {
    host: { info: { ...INFO, ...(opts.info || {}) }, state: opts.state || state() },
    colorScheme: opts.colorScheme || 'light',
  });
  const { page } = pg;
  const h = {
    calls: (name) => page.evaluate((n) => window.calls.filter((c) => !n || c[0] === n), name),
    send: (ev) => page.evaluate((e) => window.tolviEvent(e), ev),
    click: (act) => page.click(`main [data-act="${act}"]`),
    setState: (s) => page.evaluate((x) => { window.hostState = x; }, s),
    text: () => mainText(page),
  };
  try {
    await fn(page, h);
    assert.deepEqual(pg.errors, []);
  } finally {
    await pg.close();
  }
}

test('start: info, status, check, then the screen the host asks for', async () => {
  await withHost({}, async (page, h) => {
    assert.deepEqual(await h.calls(), [['tolviInfo'], ['tolviState'], ['tolviCheck']]);
    assert.equal(await page.locator('main h1').innerText(), 'Assalomu alaykum!');
    assert.equal(await page.title(), 'Tolvimar');
    assert.equal(await page.locator('#sub .badge').innerText(), 'OFLAYN');
    assert.equal(await page.locator('footer').innerText(), 'example.test\nYordam\nOʻrnatuvchi 1.2.1');
  });
  const cases = [
    [{ autorun: 'install' }, ['install', ['word', 'font', 'chrome']]],
    [{ autorun: 'uninstall' }, ['uninstall', ['word', 'ext', 'ffext']]],
    [{ autorun: 'clean', screen: 'pick' }, ['clean', ['word', 'font']]],
    [{ screen: 'done' }, ['install', ['word', 'font', 'chrome']]],
  ];
  for (const [info, run] of cases) {
    await withHost({ info, state: state({ chrome: { found: true } }) }, async (page, h) => {
      assert.deepEqual(await h.calls('tolviRun'), [['tolviRun', ...run]], JSON.stringify(info));
      assert.match(await page.locator('main h1').innerText(), /moqda…$/);
    });
  }
  await withHost({ info: { screen: 'clean', theme: 'dark', lang: 'uz_new', nameL: 'Tolvichi' } }, async (page, h) => {
    assert.deepEqual((await h.calls()).map((c) => c[0]), ['tolviInfo', 'tolviState', 'tolviCheck', 'tolviPreview']);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(await page.locator('#title').innerText(), 'Tolviçi');
    assert.equal(await page.locator('main h1').innerText(), 'Tuzatiş (toza örnatiş)');
  });
});

test('install with the Word question: continue asks again, cancel ends it', async () => {
  await withHost({ state: state({ chrome: { found: true }, edge: { found: false }, firefox: { found: false } }) }, async (page, h) => {
    await h.click('install');
    await page.locator('main input[data-tick="font"]').uncheck();
    assert.equal(await page.locator('main input[data-tick="firefox"]').isDisabled(), true);
    await h.click('go');
    assert.deepEqual(await h.calls('tolviRun'), [['tolviRun', 'install', ['word', 'chrome']]]);
    await h.send({ type: 'step', n: 1, total: 4, text: 'Word qoʻshimchasi' });
    assert.equal(await page.locator('.stepline').innerText(), '1 / 4 · Word qoʻshimchasi');
    assert.equal(await page.locator('#live').innerText(), '1 / 4 · Word qoʻshimchasi');
    assert.equal(await page.locator('.bar').getAttribute('aria-valuenow'), '25');
    await h.send({ type: 'wordOpen' });
    assert.match(await h.text(), /Word ochiq\. .*\(Cmd\+Q\)/);
    assert.match(await page.locator('#live').innerText(), /^Word ochiq\. /);
    await h.click('ans1');
    assert.equal(await page.locator('main [data-act="ans1"]').count(), 0);
    await h.send({ type: 'wordOpen' });
    await h.click('ans0');
    assert.deepEqual(await h.calls('tolviAnswer'), [['tolviAnswer', true], ['tolviAnswer', false]]);
  });
});

test('done: hints, browser cards, backup and retry follow the code', async () => {
  const after = state({
    word: { installed: true, version: '1.3.1.0' }, font: { installed: true },
    chrome: { found: true, installed: true, version: '1.3.1' },
  });
  const cases = [
    // code, action, what the screen shows, what it must not show
    { code: 2, title: 'Qisman tayyor', has: ["Word'ni toʻliq yoping (Cmd+Q)", 'Google Chrome', 'Developer mode', 'Qayta urinish'], not: ['Zaxirani'], open: true },
    { code: 1, title: 'Bajarilmadi', has: ['yordam@tolvimar.uz', 'Qayta urinish'], not: ['Word\'ni toʻliq', 'Google Chrome'], open: true },
    { code: 0, title: 'Tayyor!', backup: '/Users/u/.Trash/Tolvimar-backup-20261214-093000', has: ['Google Chrome', 'Zaxirani koʻrsatish'], not: ['Qayta urinish'], open: false },
  ];
  for (const c of cases) {
    await withHost({ state: state({ chrome: { found: true } }) }, async (page, h) => {
      await h.click('install');
      await h.click('go');
      await h.send({ type: 'log', text: '✓ Word qoʻshimchasi' });
      await h.setState(after);
      await h.send({ type: 'done', action: 'install', code: c.code, backup: c.backup || '' });
      await page.waitForSelector('main .stamp');
      assert.equal(await page.locator('main h1').innerText(), c.title);
      const text = await h.text();
      for (const s of c.has) assert.ok(text.includes(s), `code ${c.code} shows ${s}`);
      for (const s of c.not) assert.ok(!text.includes(s), `code ${c.code} hides ${s}`);
      assert.equal(await page.locator('main details').evaluate((d) => d.open), c.open);
      assert.equal(await page.locator('main details .log').textContent(), '✓ Word qoʻshimchasi');
      if (c.code === 2) {
        await h.click('page:chrome');
        await h.click('folder');
        await h.click('retry');
        assert.deepEqual(await h.calls('tolviRun'), [
          ['tolviRun', 'install', ['word', 'font', 'chrome']], ['tolviRun', 'install', ['word', 'font', 'chrome']]]);
        assert.deepEqual(await h.calls('tolviExtPage'), [['tolviExtPage', 'chrome']]);
        assert.deepEqual(await h.calls('tolviReveal'), [['tolviReveal', 'ext']]);
        assert.equal(await page.locator('main .log').textContent(), '');
      }
      if (c.backup) {
        await h.click('backup');
        await h.click('quit');
        assert.deepEqual((await h.calls()).slice(-2), [['tolviReveal', 'backup'], ['tolviQuit']]);
      }
    });
  }
  // Removal: its own title and hint, and neither Word hints nor cards.
  await withHost({ state: INSTALLED }, async (page, h) => {
    await h.click('remove');
    await page.locator('main input[data-tick="rm-word"]').uncheck();
    await h.click('goremove');
    assert.deepEqual(await h.calls('tolviRun'), [['tolviRun', 'uninstall', ['ext']]]);
    await h.send({ type: 'done', action: 'uninstall', code: 0, backup: '' });
    await page.waitForSelector('main .stamp');
    const text = await h.text();
    assert.match(text, /Oʻchirildi/);
    assert.match(text, /tugma yoʻqoladi/);
    assert.doesNotMatch(text, /Google Chrome|toʻliq yoping/);
  });
});

test('put back: the backup card asks, lists what goes back, then runs the restore', async () => {
  const BACKUP = '/Users/u/.Trash/Tolvimar-backup-20261214-093000';
  await withHost({ state: INSTALLED }, async (page, h) => {
    await h.click('clean');
    await h.click('goclean');
    await h.send({ type: 'done', action: 'clean', code: 0, backup: BACKUP });
    await page.waitForSelector('main .stamp');
    assert.equal(await page.locator('main [data-act="restore"]').innerText(), 'Joyiga qaytarish');
    await h.click('restore');
    assert.equal(await page.locator('main h1').innerText(), 'Zaxirani joyiga qaytarish');
    assert.match(await page.locator('main details .log').innerText(), /Qidirilmoqda…/);
    assert.equal(await page.locator('main [data-act="gorestore"]').isDisabled(), true);
    // Back to the result and in again: the listing is asked for each time.
    await h.click('redone');
    await page.waitForSelector('main .stamp');
    await h.click('restore');
    assert.deepEqual(await h.calls('tolviRestorePreview'), [['tolviRestorePreview'], ['tolviRestorePreview']]);
    await h.send({ type: 'restorePreview', text: '  - ~/Library/Caches/x\n  - ~/wef/TolviUz.xml\n' });
    assert.equal(await page.locator('main details .log').innerText(), '  - ~/Library/Caches/x\n  - ~/wef/TolviUz.xml');
    await h.click('gorestore');
    assert.deepEqual((await h.calls('tolviRun')).slice(-1), [['tolviRun', 'restore', []]]);
    assert.equal(await page.locator('main h1').innerText(), 'Qaytarilmoqda…');
    await h.send({ type: 'wordOpen' });
    assert.match(await page.locator('main .note').innerText(), /qaytarish shundan keyin boshlanadi/);
    await h.click('ans1');
    await h.send({ type: 'log', text: '  - ~/Library/Caches/x' });
    await h.send({ type: 'done', action: 'restore', code: 0, backup: '' });
    await page.waitForSelector('main .stamp');
    const text = await h.text();
    assert.equal(await page.locator('main h1').innerText(), 'Joyiga qaytarildi');
    assert.match(text, /toʻliq yoping \(Cmd\+Q\)/);
    assert.doesNotMatch(text, /Zaxirani koʻrsatish|Joyiga qaytarish|Google Chrome/);
  });
  // An empty listing: nothing to put back, and no way to start it; the texts follow the script.
  await withHost({ state: INSTALLED, info: { lang: 'uz' } }, async (page, h) => {
    await h.send({ type: 'done', action: 'clean', code: 2, backup: BACKUP });
    await page.waitForSelector('main .stamp');
    await h.click('restore');
    await h.send({ type: 'restorePreview', text: '' });
    assert.equal(await page.locator('main details .log').innerText(), 'Заҳирада қайтариладиган нарса йўқ.');
    assert.equal(await page.locator('main [data-act="gorestore"]').isDisabled(), true);
    await page.click('header [data-lang="uz_new"]');
    assert.equal(await page.locator('main h1').innerText(), 'Zaxirani joyiga qaytariş');
  });
});

test('autorun restore: the question is asked and answered once its listing is there', async () => {
  await withHost({ info: { autorun: 'restore' } }, async (page, h) => {
    assert.equal(await page.locator('main h1').innerText(), 'Zaxirani joyiga qaytarish');
    assert.deepEqual(await h.calls('tolviRun'), []);
    await h.send({ type: 'restorePreview', text: '  - ~/Library/Caches/x' });
    assert.deepEqual(await h.calls('tolviRun'), [['tolviRun', 'restore', []]]);
    assert.equal(await page.locator('main h1').innerText(), 'Qaytarilmoqda…');
  });
  // Nothing to put back: the question stays, unanswered, and "back" leads home.
  await withHost({ info: { autorun: 'restore' } }, async (page, h) => {
    await h.send({ type: 'restorePreview', text: '' });
    assert.deepEqual(await h.calls('tolviRun'), []);
    assert.equal(await page.locator('main h1').innerText(), 'Zaxirani joyiga qaytarish');
    await h.click('redone');
    await page.waitForSelector('main .tiles');
    assert.equal(await page.locator('main h1').innerText(), 'Assalomu alaykum!');
  });
});

test('operation text reaches the page as text, never as markup', async () => {
  await withHost({}, async (page, h) => {
    const evil = '<img src=x onerror="window.pwned=1">&amp;"';
    await h.send({ type: 'latest', word: '9.9', setup: evil });
    assert.ok((await page.locator('main .banner').innerText()).includes(evil));
    await h.click('clean');
    await h.send({ type: 'preview', text: `  - ${evil}\n` });
    await h.click('goclean');
    await h.send({ type: 'step', n: '2', total: 3, text: evil });
    for (const line of [evil, '', '✓ bor', '  ! yoʻq', 'Diqqat: Word', 'Qisman: baʼzi', 'Xato: yoʻq', 'Хато: йўқ', 'oddiy ✓']) {
      await h.send({ type: 'log', text: line });
    }
    await h.send({ type: 'log' });
    await h.send({ type: 'nonsense', text: evil });
    await h.send('not an event');
    assert.ok((await page.locator('.stepline').innerText()).endsWith(evil));
    const lines = await page.locator('#runlog .ln').evaluateAll((els) => els.map((e) => [e.className, e.textContent, e.offsetHeight > 0]));
    assert.deepEqual(lines, [
      ['ln', evil, true], ['ln', ' ', true], ['ln ok', '✓ bor', true], ['ln warn', '  ! yoʻq', true],
      ['ln warn', 'Diqqat: Word', true], ['ln warn', 'Qisman: baʼzi', true], ['ln bad', 'Xato: yoʻq', true],
      ['ln bad', 'Хато: йўқ', true], ['ln', 'oddiy ✓', true], ['ln', ' ', true]]);
    assert.equal(await page.locator('img[src="x"]').count(), 0);
    assert.equal(await page.evaluate(() => window.pwned), undefined);
  });
});

test('a busy host leaves the run screen waiting for the running operation', async () => {
  await withHost({ state: state({ chrome: { found: true } }) }, async (page, h) => {
    await page.evaluate(() => { window.hostBusy = true; });
    await h.click('install');
    await h.click('go');
    assert.equal(await page.locator('main h1').innerText(), 'Oʻrnatilmoqda…');
    await h.send({ type: 'done', action: 'install', code: 0, backup: '' });
    await page.waitForSelector('main .stamp');
  });
});

test('repair screen: preview, a status poll every 2.5 s that ends on leaving', async () => {
  await withHost({ state: INSTALLED }, async (page, h) => {
    await h.click('clean');
    assert.match(await page.locator('main details').textContent(), /Qidirilmoqda…/);
    assert.equal(await page.locator('main details').evaluate((d) => d.open), false);
    await h.setState({ ...INSTALLED, wordRunning: true });
    await page.clock.runFor(2500);
    await page.waitForSelector('main .note');
    assert.match(await page.locator('main .note').innerText(), /yoping \(Cmd\+Q\)/);
    await h.send({ type: 'preview', text: 'Tuzatish (sinov)\n  - ~/wef/TolviUz.xml\n\n' });
    assert.equal(await page.locator('main details').evaluate((d) => d.open), true);
    assert.equal(await page.locator('main details .log').innerText(), 'Tuzatish (sinov)\n  - ~/wef/TolviUz.xml');
    await page.clock.runFor(5000);
    const polled = (await h.calls('tolviState')).length;
    assert.equal(polled, 1 + 3);
    await h.click('home');
    await page.clock.runFor(10000);
    assert.equal((await h.calls('tolviState')).length, polled + 1);
    assert.deepEqual(await h.calls('tolviPreview'), [['tolviPreview']]);
  });
});

test('home tiles follow the status and the newest version', async () => {
  const cases = [
    // installed state, latest, recommended tile, update tile text, update enabled, remove enabled
    [state(), '1.4.0.0', 'install', 'Avval oʻrnating', false, false],
    [INSTALLED, '1.4.0.0', 'update', '1.3.1.0 → 1.4.0.0', true, true],
    [INSTALLED, '1.3.1.0', null, 'Eng yangi versiya turibdi — qayta oʻrnatsa boʻladi', true, true],
    [INSTALLED, '', null, 'Saytdan eng yangi versiyani oladi', true, true],
  ];
  for (const [snap, latest, rec, upd, updOn, rmOn] of cases) {
    await withHost({ state: snap }, async (page, h) => {
      await h.send({ type: 'latest', word: latest, setup: '' });
      const recs = await page.locator('main .tile.rec').evaluateAll((els) => els.map((e) => e.dataset.act));
      assert.deepEqual(recs, rec ? [rec] : [], latest);
      assert.equal(await page.locator('main [data-act="update"] .tile-d').innerText(), upd);
      assert.equal(await page.locator('main [data-act="update"]').isEnabled(), updOn);
      assert.equal(await page.locator('main [data-act="remove"]').isEnabled(), rmOn);
      if (updOn) {
        await h.click('update');
        assert.deepEqual(await h.calls('tolviRun'), [['tolviRun', 'update', ['word', 'chrome']]]);
      }
    });
  }
});

test('remove and pick screens tick only what can be acted on', async () => {
  await withHost({ state: state(), info: { screen: 'remove' } }, async (page, h) => {
    assert.equal(await page.locator('main h1').innerText(), 'Oʻchirish');
    const ticks = page.locator('main input[type="checkbox"]');
    assert.deepEqual(await ticks.evaluateAll((els) => els.map((e) => [e.checked, e.disabled])), [[false, true], [false, true], [false, true]]);
    assert.equal(await page.locator('main [data-act="goremove"]').isDisabled(), true);
    await h.click('home');
    await h.click('install');
    await page.locator('main input[data-tick="word"]').uncheck();
    await page.locator('main input[data-tick="font"]').uncheck();
    assert.equal(await page.locator('main [data-act="go"]').isDisabled(), true);
  });
  // A browser that was not found stays unticked even when the host picked it.
  const odd = state({ edge: { found: false } });
  odd.comps[3].pick = true;
  await withHost({ state: odd }, async (page, h) => {
    await h.click('install');
    const edge = page.locator('main input[data-tick="edge"]');
    assert.deepEqual([await edge.isChecked(), await edge.isDisabled()], [false, true]);
    await h.click('go');
    assert.deepEqual(await h.calls('tolviRun'), [['tolviRun', 'install', ['word', 'font']]]);
  });
});

test('links, script and theme buttons go through the host', async () => {
  await withHost({ state: INSTALLED }, async (page, h) => {
    await page.click('footer a >> nth=0');
    await page.click('footer a >> nth=1');
    await h.send({ type: 'latest', word: '', setup: '1.3.0' });
    await h.click('newsetup');
    await h.click('install');
    for (const a of ['lnk:#gdocs', 'lnk:#wp', 'lnk:#tg', 'lnk:/']) await h.click(a);
    assert.deepEqual((await h.calls('tolviOpen')).map((c) => c[1]), [
      `${SITE}/`, `${SITE}/install.html#fix`, `${SITE}/install.html`, `${SITE}/install.html#gdocs`,
      `${SITE}/install.html#wp`, `${SITE}/install.html#tg`, `${SITE}/`]);
    assert.equal(page.url().startsWith('file:'), true);
    await page.click('header [data-lang="uz"]');
    assert.equal(await page.locator('main h1').innerText(), 'Нимани ўрнатамиз?');
    assert.equal(await page.evaluate(() => document.documentElement.lang), 'uz-Cyrl');
    assert.equal(await page.title(), 'Толвимар');
    await page.click('header [data-lang="uz_new"]');
    assert.equal(await page.locator('main h1').innerText(), 'Nimani örnatamiz?');
    assert.deepEqual(await h.calls('tolviLang'), [['tolviLang', 'uz'], ['tolviLang', 'uz_new']]);
  });
});

test('screens the host drives pass axe in both themes', async () => {
  const both = async (page, what) => {
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme });
      assert.deepEqual(await axe(page), [], `${what}, ${colorScheme}`);
    }
  };
  await withHost({ state: state({ chrome: { found: true } }) }, async (page, h) => {
    await h.send({ type: 'latest', word: '1.4.0.0', setup: '1.3.0' });
    await both(page, 'home with banner');
    await h.click('install');
    await h.click('go');
    await h.send({ type: 'step', n: 1, total: 3, text: 'Word' });
    await h.send({ type: 'wordOpen' });
    for (const text of ['✓ bor', '! yoʻq', 'Xato: yoʻq', 'Diqqat: Word']) await h.send({ type: 'log', text });
    await both(page, 'run with the Word question');
    await h.send({ type: 'done', action: 'install', code: 1, backup: '/x' });
    await page.waitForSelector('main .stamp');
    await both(page, 'failed run');
    await h.click('restore');
    await h.send({ type: 'restorePreview', text: '  - ~/Library/Caches/x' });
    await both(page, 'put-back question');
  });
});

// The host on Windows (os "windows", quit "Alt+F4"): the repair keeps its
// backup under %TEMP%, the Word question names Alt+F4, and the remove screen
// speaks of the registry; never the Mac's Trash or Cmd+Q. In every script and theme.
test('the Windows face: k1win, Alt+F4 and rmWordDw in each script, light and dark', async () => {
  const scripts = [
    ['uz', { k1: '%TEMP% ичидаги папкага', note: 'Word очиқ.', rm: 'Манифест ва реестрдаги ёзуви', mac: ['Корзина'] }],
    ['uz_latn', { k1: '%TEMP% ichidagi papkaga', note: 'Word ochiq.', rm: 'Manifest va reyestrdagi yozuvi', mac: ['Korzina'] }],
    ['uz_new', { k1: '%TEMP% içidagi papkaga', note: 'Word oçiq.', rm: 'Manifest va reyestrdagi yozuvi', mac: ['Korzina'] }],
  ];
  for (const [lang, want] of scripts) {
    for (const colorScheme of ['light', 'dark']) {
      const info = { os: 'windows', quit: 'Alt+F4', lang, screen: 'clean' };
      await withHost({ info, state: state({ ...INSTALLED, wordRunning: true }), colorScheme }, async (page, h) => {
        const where = `${lang} ${colorScheme}`;
        const repair = await h.text();
        assert.ok(repair.includes(want.k1), `${where}: ${want.k1}`);
        assert.ok(repair.includes(want.note) && repair.includes('(Alt+F4)'), `${where}: the Word note with Alt+F4`);
        assert.ok(!repair.includes('Cmd+Q') && !want.mac.some((m) => repair.includes(m)), `${where}: a Mac text`);
        await h.setState(INSTALLED);
        await h.click('home');
        await h.click('remove');
        const remove = await h.text();
        assert.ok(remove.includes(want.rm), `${where}: ${want.rm}`);
        assert.ok(!remove.includes('Mac:'), `${where}: the Mac's remove text`);
        assert.deepEqual(await axe(page), [], where);
      });
    }
  }
});
