// The page's text table and its own new-Latin conversion, run inside the page.
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { browser, open } = require('./helpers');

const KEYS = [
  'sub', 'offline', 'help', 'ver', 'themeAuto', 'themeLight', 'themeDark', 'homeTitle', 'homeLead',
  'wordFound', 'wordMissing', 'wordOpenChip', 'addinOn', 'addinOff', 'fontOn', 'fontOff', 'newChip', 'rec',
  'tInstall', 'dInstall', 'tUpdate', 'dUpdateNew', 'dUpdateSame', 'dUpdateAny', 'dUpdateNo', 'tClean',
  'dClean', 'tRemove', 'dRemove', 'dRemoveNo', 'newSetup', 'download', 'pickTitle', 'pickLead', 'gWord',
  'gBrowser', 'cWord', 'cWordD', 'cFont', 'cFontD', 'cChrome', 'cEdge', 'cFirefox', 'cExtD', 'cFfD',
  'sFound', 'sMissing', 'sHave', 'sWill', 'sInst', 'sWordNo', 'sFolder', 'more', 'mWeb', 'back', 'go',
  'cleanTitle', 'cleanLead', 'k1', 'k1d', 'k1mac', 'k1win', 'k2', 'k2d', 'k3', 'k3d', 'found', 'looking',
  'wordOpenNote', 'goClean', 'rmTitle', 'rmLead', 'rmWord', 'rmWordD', 'rmWordDw', 'rmExt', 'rmFf', 'rmExtD',
  'notInst', 'rmNote', 'goRemove', 'runInstall', 'runUpdate', 'runClean', 'runRemove', 'runLead', 'cancel',
  'cont', 'doneOk', 'donePart', 'doneBad', 'doneRm', 'nWord1', 'nWord2', 'nWord3', 'nRm', 'bSteps',
  'ffSteps', 'bPage', 'bFolder', 'backup', 'showBackup', 'putBack', 'badLead', 'details', 'home', 'close',
  'retry', 'rsTitle', 'rsLead', 'rsList', 'rsNone', 'rsWordNote', 'goRestore', 'runRestore', 'doneRs'
];

let br;
let pg;
test.before(async () => {
  br = await browser();
  pg = await open(br);
});
test.after(async () => {
  await pg.close();
  await br.close();
});

test('every label is there in Cyrillic and Latin, with the same placeholders', async () => {
  const table = await pg.page.evaluate(() => L);
  assert.deepEqual(Object.keys(table), KEYS);
  const holes = (s) => (s.match(/\{\d\}/g) || []).sort().join();
  for (const [key, pair] of Object.entries(table)) {
    assert.equal(pair.length, 2, key);
    const [cyr, lat] = pair;
    assert.ok(cyr && lat, `${key} has both texts`);
    assert.doesNotMatch(lat, /[\u0400-\u04FF]/, `${key}: Latin text holds Cyrillic`);
    assert.equal(holes(cyr), holes(lat), `${key}: placeholders differ`);
    if (/[a-z]{4}/.test(lat.replace(/Word|Microsoft|Google|Chrome|Edge|Firefox|Scheherazade|New|SIL|OFL|Developer|mode|Load|unpacked|Temporary|Add-on|about:debugging|manifest\.json|Insert|Add-ins|My|%TEMP%/g, ''))) {
      assert.match(cyr, /[\u0400-\u04FF]/, `${key}: Cyrillic text holds no Cyrillic`);
    }
  }
  // The marks are the ones the texts are written with.
  assert.equal(table.tInstall[1], 'O\u02BBrnatish');
  assert.match(table.k1d[1], /ma\u02BClumotlari/);
  assert.match(table.homeLead[1], /Word'ga/);
  assert.equal(table.cWord[1], 'Word qo\u02BBshimchasi \u00AB{0}\u00BB');
  assert.equal(table.looking[0], 'Қидирилмоқда\u2026');
});

test('new Latin: letters, marks, kept words and untouched tokens', async () => {
  const cases = [
    ['O\u02BBrnatuvchi %s (%s)', 'Örnatuvçi %s (%s)'],
    ['Tolvimar — Word uchun qo\u02BBshimcha', 'Tolvimar — Word uçun qöşimça'],
    ['Scheherazade New shrifti yo\u02BBq', 'Scheherazade New şrifti yöq'],
    ['Noma\u02BClum buyruq. Ro\u02BByxat: --help', 'Noma\u02BClum buyruq. Röyxat: --help'],
    ['--components word,font,chrome,edge,firefox o\u02BBrnatiladi o\u02BBchiriladi',
      '--components word,font,chrome,edge,firefox örnatiladi öçiriladi'],
    ['Xato: manifest.xml olinmadi: %v', 'Xato: manifest.xml olinmadi: %v'],
    ["manifest.json'ni", "manifest.json'ni"],
    ['O\u02BBZBEKISTON SHAHAR', 'ÖZBEKISTON ŞAHAR'],
    ["G\u02BB G' G` G\u2018", 'Ğ Ğ Ğ Ğ'],
    ['Sh sH', 'Ş ş'],
    ["Is'hoq s\u02BCh S'H", 'Ishoq sh SH'],
    ['ma\u02BBlumot \u02BBsha', 'ma\u02BClumot \u02BBşa'],
    ['/usr/share/shoh a@b.shop https://x.sh/chop www.shox', '/usr/share/shoh a@b.shop https://x.sh/chop www.shox'],
    ['cheap chess Shift SEARCH shared', 'cheap çess Shift SEARCH shared'],
    // Paths from home, from a folder variable or with Windows' separator.
    ['~/.Trash ichida (~/.Trash/shox) %TEMP%\\Tolvimar-shox C:\\Users\\Shohruh chala',
      '~/.Trash içida (~/.Trash/shox) %TEMP%\\Tolvimar-shox C:\\Users\\Shohruh çala'],
    // Where the page differs from the installer's messages.
    ['Chromium Firefox', 'Çromium Firefox'],
    ['{0} → {1} «{0}»ni\u02BBki 100%', '{0} → {1} «{0}»niʼki 100%'],
    ['sho\u2019h  \n chap\tcho', 'şo\u2019h  \n çap\tço'],
    ['', ''],
  ];
  const got = await pg.page.evaluate((list) => list.map(([s]) => toNew(s)), cases);
  assert.deepEqual(got, cases.map(([, want]) => want));
});

test('a label is converted before its placeholders are filled', async () => {
  const got = await pg.page.evaluate(() => {
    const out = {};
    for (const code of ['uz', 'uz_latn', 'uz_new']) {
      setScript(code);
      out[code] = [t('wordOpenNote', 'Cmd+Q'), t('dUpdateNew', '1.3.1.0', '1.4.0.0'), t('newSetup', 'shoh-1.3'), t('missingKey')];
    }
    setScript('uz');
    return out;
  });
  assert.deepEqual(got.uz_new, [
    "Word oçiq. Hujjatlarni saqlab, Word'ni yoping (Cmd+Q) — tuzatiş şundan keyin boşlanadi.",
    '1.3.1.0 → 1.4.0.0', 'Yangi örnatuvçi bor: shoh-1.3', 'missingKey']);
  assert.deepEqual(got.uz_latn, [
    "Word ochiq. Hujjatlarni saqlab, Word'ni yoping (Cmd+Q) — tuzatish shundan keyin boshlanadi.",
    '1.3.1.0 → 1.4.0.0', 'Yangi o\u02BBrnatuvchi bor: shoh-1.3', 'missingKey']);
  assert.deepEqual(got.uz, [
    "Word очиқ. Ҳужжатларни сақлаб, Word'ни ёпинг (Cmd+Q) — тузатиш шундан кейин бошланади.",
    '1.3.1.0 → 1.4.0.0', 'Янги ўрнатувчи бор: shoh-1.3', 'missingKey']);
});
