// The window page opened from disk in Chromium, without a host: demo mode's
// screens in the three scripts and both themes, axe-core on each screen, and
// an install done with the keyboard alone.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const assert = require('node:assert/strict');
const { ROOT, browser, open, axe, mainText } = require('./helpers');

// The page's --bg in one rule of its palette (":root", "[data-theme=dark]"),
// read from its source and written the way the browser reports a colour.
function paletteBackground(rule) {
  const html = fs.readFileSync(path.join(ROOT, 'src/page.html'), 'utf8');
  const body = html.split(`\n${rule} {\n`)[1].split('\n}')[0];
  const hex = body.match(/^ *--bg: #([0-9a-f]{6});$/m)[1];
  return `rgb(${[0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;
}

let br;
test.before(async () => { br = await browser(); });
test.after(async () => { await br.close(); });

async function withPage(opts, fn) {
  const pg = await open(br, opts);
  try {
    await fn(pg.page);
    assert.deepEqual(pg.errors, []);
  } finally {
    await pg.close();
  }
}

test('the home screen in each script', async () => {
  const cases = [
    ['', 'uz-Cyrl', 'uz', 'Толвимар', 'Ассалому алайкум!', 'Толвимарни таржимаси ва тахрижи билан Word\'га қўйиш учун қўшимча. Нима қилмоқчисиз?',
      ['Word топилди', 'Қўшимча 1.3.1.0', 'Шрифт бор', 'Янги версия: 1.4.0.0'], 'tolvimar.uz\nЁрдам\nЎрнатувчи 1.2.0'],
    ['?lang=uz_latn', 'uz-Latn', 'uz_latn', 'Tolvimar', 'Assalomu alaykum!', 'Zeravadevo tarjimasi va taxriji bilan Word\'ga qoʻyish uchun qoʻshimcha. Nima qilmoqchisiz?',
      ['Word topildi', 'Qoʻshimcha 1.3.1.0', 'Shrift bor', 'Yangi versiya: 1.4.0.0'], 'tolvimar.uz\nYordam\nOʻrnatuvchi 1.2.0'],
    ['?lang=uz_new', 'uz-Latn', 'uz_new', 'Tolvimar', 'Assalomu alaykum!', 'Zeravadevo tarjimasi va taxriji bilan Word\'ga qöyiş uçun qöşimça. Nima qilmoqçisiz?',
      ['Word topildi', 'Qöşimça 1.3.1.0', 'Şrift bor', 'Yangi versiya: 1.4.0.0'], 'tolvimar.uz\nYordam\nÖrnatuvçi 1.2.0'],
  ];
  for (const [query, htmlLang, code, title, head, lead, chips, foot] of cases) {
    await withPage({ query }, async (page) => {
      await page.clock.runFor(100);
      assert.equal(await page.evaluate(() => document.documentElement.lang), htmlLang);
      assert.equal(await page.title(), title);
      assert.equal(await page.locator('#title').innerText(), title);
      assert.equal(await page.locator('header [aria-pressed="true"]').getAttribute('data-lang'), code);
      assert.equal(await page.locator('main h1').innerText(), head);
      assert.equal(await page.locator('main .lead').innerText(), lead);
      assert.deepEqual(await page.locator('main .chip').allInnerTexts(), chips);
      assert.deepEqual(await page.locator('main .tile.rec').evaluateAll((e) => e.map((x) => x.dataset.act)), ['update']);
      assert.equal(await page.locator('footer').innerText(), foot);
      assert.equal(await page.locator('header img').evaluate((img) => getComputedStyle(img).visibility), 'hidden');
    });
  }
});

test('demo samples: fresh machine, Word open, the run held still, other systems', async () => {
  await withPage({ query: '?lang=uz_latn&fresh&wordopen' }, async (page) => {
    await page.clock.runFor(100);
    const text = await mainText(page);
    for (const s of ['Qoʻshimcha oʻrnatilmagan', 'Arab shrifti yoʻq', 'Word ochiq', 'Avval oʻrnating', 'Hali hech narsa oʻrnatilmagan']) {
      assert.ok(text.includes(s), s);
    }
    assert.deepEqual(await page.locator('main .tile.rec').evaluateAll((e) => e.map((x) => x.dataset.act)), ['install']);
    assert.deepEqual(await page.locator('main .tile:disabled').evaluateAll((e) => e.map((x) => x.dataset.act)), ['update', 'remove']);
  });
  await withPage({ query: '?screen=run&lang=uz_latn' }, async (page) => {
    await page.clock.runFor(10000);
    assert.equal(await page.locator('main h1').innerText(), 'Oʻrnatilmoqda…');
    assert.match(await page.locator('.stepline').innerText(), /^2 \/ 5 · /);
    assert.equal(await page.locator('#runlog .ln').count(), 2);
  });
  await withPage({ query: '?os=windows&screen=clean&wordopen&lang=uz_latn' }, async (page) => {
    await page.clock.runFor(100);
    const text = await mainText(page);
    assert.ok(text.includes('%TEMP% ichidagi papkaga koʻchiriladi'));
    assert.ok(text.includes('yoping (Alt+F4)'));
    assert.equal(await page.locator('main details').evaluate((d) => d.open), true);
    await page.click('main [data-act="home"]');
    await page.click('main [data-act="remove"]');
    assert.ok((await mainText(page)).includes('Manifest va reyestrdagi yozuvi'));
  });
});

test('the theme: the system setting, then the button forces light, dark and back', async () => {
  await withPage({ colorScheme: 'dark' }, async (page) => {
    const look = () => page.evaluate(() => {
      const cs = getComputedStyle(document.body);
      return [document.documentElement.getAttribute('data-theme'), cs.backgroundColor, getComputedStyle(document.documentElement).colorScheme,
        document.querySelector('#theme').getAttribute('aria-label')];
    });
    const dark = paletteBackground('[data-theme=dark]');
    const light = paletteBackground(':root');
    assert.notEqual(dark, light);
    assert.deepEqual(await look(), [null, dark, 'dark', 'Мавзу: тизимдагидек']);
    await page.click('#theme');
    assert.deepEqual(await look(), ['light', light, 'light', 'Мавзу: ёруғ']);
    await page.click('#theme');
    assert.deepEqual(await look(), ['dark', dark, 'dark', 'Мавзу: қоронғи']);
    await page.emulateMedia({ colorScheme: 'light' });
    assert.deepEqual((await look()).slice(0, 2), ['dark', dark]);
    await page.click('#theme');
    assert.deepEqual(await look(), [null, light, 'light', 'Мавзу: тизимдагидек']);
  });
});

test('animations stop when the system asks for reduced motion', async () => {
  for (const [reducedMotion, want] of [['no-preference', 'slide'], ['reduce', 'none']]) {
    await withPage({ query: '?screen=run', reducedMotion }, async (page) => {
      assert.equal(await page.locator('.bar.ind > i').evaluate((e) => getComputedStyle(e).animationName), want);
    });
  }
});

test('every screen passes axe-core in both themes', async () => {
  const screens = [
    ['home', '?lang=uz_latn'], ['home, fresh', '?fresh&wordopen'], ['pick', '?screen=pick&lang=uz_new'],
    ['repair', '?screen=clean&wordopen'], ['remove', '?screen=remove&fresh&lang=uz_latn'],
    ['run', '?screen=run&lang=uz_latn'], ['done', '?screen=done'],
  ];
  for (const [name, query] of screens) {
    await withPage({ query }, async (page) => {
      await page.clock.runFor(2000);
      for (const colorScheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme });
        assert.deepEqual(await axe(page), [], `${name}, ${colorScheme}`);
      }
    });
  }
});

test('an install with the keyboard alone, focus always visible', async () => {
  await withPage({ query: '?lang=uz_latn' }, async (page) => {
    // The focused control, and whether its focus ring shows (a tick box shows it on its drawn box).
    const focused = () => page.evaluate(() => {
      const el = document.activeElement;
      const ring = el.matches('input[type="checkbox"]') ? el.nextElementSibling : el;
      const cs = getComputedStyle(ring);
      const key = el.dataset.act || (el.dataset.tick && 'tick:' + el.dataset.tick) || el.tagName.toLowerCase();
      return { key, ring: cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) >= 2 };
    });
    // Tabs until `key` has the focus, checking the ring on every stop.
    const tabTo = async (key) => {
      for (let i = 0; i < 30; i++) {
        await page.keyboard.press('Tab');
        const f = await focused();
        if (f.key !== 'h1' && f.key !== 'body') assert.ok(f.ring, `focus ring on ${f.key}`);
        if (f.key === key) return;
      }
      assert.fail(`${key} never got the focus`);
    };
    await tabTo('install');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('main h1').innerText(), 'Nimani oʻrnatamiz?');
    await tabTo('tick:font');
    await page.keyboard.press('Space');
    assert.deepEqual(await focused(), { key: 'tick:font', ring: true });
    assert.equal(await page.locator('main input[data-tick="font"]').isChecked(), true);
    await tabTo('go');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('main h1').innerText(), 'Oʻrnatilmoqda…');
    await page.clock.runFor(130);
    assert.match(await page.locator('#live').innerText(), /^1 \/ 5 · Tuzatish$/);
    await page.clock.runFor(2000);
    await page.waitForSelector('main .stamp');
    assert.equal(await page.locator('main h1').innerText(), 'Tayyor!');
    await tabTo('summary');
    await page.keyboard.press('Enter');
    assert.equal(await page.locator('main details').evaluate((d) => d.open), true);
    await tabTo('quit');
    await tabTo('home');
    await page.keyboard.press('Enter');
    await page.waitForSelector('main .tiles');
  });
});
