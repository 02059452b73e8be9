// The reading view as a person uses it, with real clicks and keys: the save prompt keeps a skip
// for the rest of the run and counts down with one clock, its main button legible in every
// theme; a refused or failing link in a Markdown book says so; a comic's zoom and fit act on its
// pages and its contents area tells the truth; overflowing tabs keep the open book's tab in view
// and take their clicks on their whole area; the two-page spread fits; EPUB highlights are
// painted in their own section only; a contents entry lands on its heading.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { fixture, fixturesDir, openInPage } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickAt, clickElement, pointIn, dragSelectPhrase, scrollPhraseIntoView } from './pointer.js';

const haveFixtures = existsSync(fixturesDir);

const { run, js: exec } = readerForFile({ when: haveFixtures });

const promptOpen = () => exec("return document.getElementById('save-prompt').classList.contains('open') && document.getElementById('save-prompt').style.opacity === '1'");

async function openAndWait(relative, ready = 'true') {
  const name = relative.split('/').pop();
  await openInPage(run.driver, fixture(relative));
  await run.driver.wait(
    () => exec(`return state.fileName === arguments[0] && !document.getElementById('loading').classList.contains('active') && (${ready})`, name),
    120000,
    `${name} shown`,
  );
}

async function waitForPrompt() {
  await run.driver.wait(promptOpen, 120000, 'the save prompt shows');
}

// Every book of this file is skipped at its prompt by the prompt's own button, once: a skipped
// book is not offered again in the run, so no prompt comes later over the page.
async function skipPrompt() {
  await waitForPrompt();
  await skipByClick();
}

async function skipByClick() {
  await clickElement(run.driver, '#save-prompt button:not([id])', 0.5, 0.5, 1);
  await run.driver.wait(async () => !(await exec("return document.getElementById('save-prompt').classList.contains('open')")), 5000, 'the prompt closed');
}

// WCAG contrast of an element's text against its own background.
const CONTRAST = `
  const el = arguments[0];
  const parse = (c) => (c.match(/[\\d.]+/g) || []).map(Number);
  const lum = ([r, g, b]) => { const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; }; return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b); };
  const cs = getComputedStyle(el);
  const a = lum(parse(cs.color)), b = lum(parse(cs.backgroundColor));
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);`;

test('the save prompt keeps "Skip for now" for the run, counts down once, and its main button reads in every theme', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await openAndWait('txt/pride-and-prejudice-pg1342.txt', "document.querySelectorAll('#txt-viewer p').length > 0");
  await waitForPrompt();

  // One clock: the line under the title and the footer read the same seconds as they tick.
  await run.driver.wait(async () => /in 2\ds$/.test(await exec("return document.getElementById('save-prompt-countdown').textContent")), 10000, 'the countdown ticks');
  const clocks = await exec(`return [document.getElementById('save-prompt-choice'), document.getElementById('save-prompt-countdown')].map((el) => (el.textContent.match(/in (\\d+)s/) || [])[1])`);
  assert.equal(clocks[0], clocks[1], 'both lines show the same count');

  for (const theme of ['light', 'sepia', 'dark']) {
    await exec('setTheme(arguments[0])', theme);
    await run.driver.wait(() => exec("return (document.documentElement.dataset.theme || 'light') === arguments[0]", theme), 5000);
    const ratio = await exec(CONTRAST, await run.driver.findElement({ id: 'save-btn-local' }));
    assert.ok(ratio >= 4.5, `the main button's text in the ${theme} theme: ${ratio.toFixed(2)}:1`);
  }
  await exec("setTheme('light')");

  await skipByClick();
  await openAndWait('txt/moby-dick-pg2701.txt', "document.querySelectorAll('#txt-viewer p').length > 0");
  await waitForPrompt();
  await skipByClick();

  // Back to the first book by its tab: the prompt stays away.
  await run.driver.wait(() => exec("return document.querySelectorAll('#tab-strip .tv-tab').length === 2"), 10000);
  await clickElement(run.driver, '#tab-strip .tv-tab .tv-tab-name', 0.5, 0.5, 0);
  await run.driver.wait(
    () => exec("return state.fileName === 'pride-and-prejudice-pg1342.txt' && document.querySelectorAll('#txt-viewer p').length > 0 && state._lastPendingSave?.file?.name === 'pride-and-prejudice-pg1342.txt'"),
    60000,
    'the first book is back',
  );
  // The prompt would show within its 1.5 s look-up wait: give it well over that to come.
  const cameBack = await run.driver.wait(promptOpen, 5000).then(() => true, () => false);
  assert.equal(cameBack, false, 'the skipped book is not offered again');
  assert.equal(await exec('return state._libId ?? null'), null);

  // The header's Save still offers it.
  await clickElement(run.driver, '#btn-add-lib');
  await waitForPrompt();
  await skipByClick();
});

test('a link in a Markdown book that cannot be opened gives a notice', { skip: !haveFixtures, timeout: 180000 }, async () => {
  await openAndWait('md/pandoc-testsuite.md', "document.querySelectorAll('#txt-viewer a[href]').length > 0");
  await skipPrompt();
  const notice = () => exec("const n = document.getElementById('notif'); return n && n.classList.contains('show') ? n.textContent : null");
  for (const [href, expected] of [
    ['/url/', /cannot be opened/i],
    ['mailto:nobody@nowhere.net', /could not open the link|cannot be opened/i],
  ]) {
    await exec("const n = document.getElementById('notif'); if (n) { n.classList.remove('show'); n.textContent = ''; }");
    await exec(`const a = [...document.querySelectorAll('#txt-viewer a[href]')].find((a) => a.getAttribute('href') === arguments[0]); a.scrollIntoView({ block: 'center' }); a.dataset.probe = '1';`, href);
    await clickElement(run.driver, '#txt-viewer a[data-probe="1"]');
    await exec("document.querySelector('#txt-viewer a[data-probe]').removeAttribute('data-probe')");
    await run.driver.wait(async () => expected.test((await notice()) ?? ""), 90000, `a notice for ${href}`);
  }
});

test('a comic zooms and fits its pages, and its contents area says a comic has none', { skip: !haveFixtures, timeout: 180000 }, async () => {
  await openAndWait('cbz/idpf-haruko-manga-nested-natural-sort.cbz', "state.fileType === 'cbz' && !!document.querySelector('#txt-viewer img.cbz-page')?.naturalWidth");
  await skipPrompt();
  const toc = await exec("return document.getElementById('toc-list').textContent.trim()");
  assert.doesNotMatch(toc, /Open a book/);
  assert.match(toc, /comic/i);

  const size = () => exec("const r = document.querySelector('#txt-viewer img.cbz-page').getBoundingClientRect(); return { w: Math.round(r.width), h: Math.round(r.height) };");
  const area = await exec("const a = document.getElementById('canvas-area'); return { w: a.clientWidth, h: a.clientHeight };");
  await run.driver.wait(async () => (await size()).h >= area.h - 2 || (await size()).w >= area.w - 2, 10000, 'the page fills the area');
  const fitted = await size();

  await exec("document.getElementById('canvas-area').focus()");
  await run.driver.actions().keyDown(Key.CONTROL).sendKeys('=').keyUp(Key.CONTROL).perform();
  await run.driver.wait(async () => (await size()).w > fitted.w, 10000, 'the page grows with the zoom');
  await run.driver.actions().keyDown(Key.CONTROL).sendKeys('-').sendKeys('-').keyUp(Key.CONTROL).perform();
  await run.driver.wait(async () => (await size()).w < fitted.w, 10000, 'the page shrinks with the zoom');

  await exec('fitWidth()');
  await run.driver.wait(async () => Math.abs((await size()).w - (area.w - 48)) <= 2, 10000, 'fit width makes the page as wide as the area');
});

test('with more tabs than the row holds, the open book\u2019s tab is in view and every tab and close mark takes its clicks on its whole area', { skip: !haveFixtures, timeout: 600000 }, async () => {
  await run.driver.manage().window().setRect({ width: 820, height: 900 });
  for (const book of ['fb2/pride-and-prejudice-pg1342-calibre-cover.fb2', 'fb2/pandoc-writer-nested-sections-notes.fb2', 'docx/mammoth-tables.docx', 'docx/docx2python-example-headings-images-footnotes.docx', 'md/public-apis-README.md', 'cbz/comicbox-captain-science-001-nested-folder-xml.cbz']) {
    await openAndWait(book);
    await skipPrompt();
  }
  const strip = () =>
    exec(`const strip = document.getElementById('tab-strip'); const s = strip.getBoundingClientRect();
      const tabs = [...strip.querySelectorAll('.tv-tab')].map((tab) => { const r = tab.getBoundingClientRect(); return { left: r.left, right: r.right, active: tab.classList.contains('active') }; });
      return { left: s.left, right: s.right, overflow: strip.scrollWidth > strip.clientWidth, tabs };`);
  const row = await strip();
  assert.ok(row.tabs.length >= 8, `${row.tabs.length} tabs`);
  assert.ok(row.overflow, 'the tabs overflow the row');
  const active = row.tabs.find((tab) => tab.active);
  assert.ok(active && active.left >= row.left - 1 && active.right <= row.right + 1, 'the open book\u2019s tab is in view');

  // Every visible tab and close mark is what lies under its own lower edge.
  const hits = await exec(`const strip = document.getElementById('tab-strip'); const s = strip.getBoundingClientRect(); const out = [];
    for (const tab of strip.querySelectorAll('.tv-tab')) {
      const r = tab.getBoundingClientRect(); if (r.left < s.left || r.right > s.right) continue;
      const close = tab.querySelector('.tv-tab-close').getBoundingClientRect();
      const onTab = document.elementFromPoint(r.left + 30, r.bottom - 2);
      const onClose = document.elementFromPoint(close.left + close.width / 2, close.bottom - 1);
      out.push({ tab: tab.contains(onTab), close: onClose === tab.querySelector('.tv-tab-close') });
    }
    return out;`);
  assert.ok(hits.length >= 3);
  for (const [i, hit] of hits.entries()) assert.deepEqual(hit, { tab: true, close: true }, `tab ${i}`);

  // A real click on the lower edge of the first visible tab that is not active switches to it.
  const target = await exec(`const strip = document.getElementById('tab-strip'); const s = strip.getBoundingClientRect();
    const tabs = [...strip.querySelectorAll('.tv-tab')];
    const i = tabs.findIndex((tab) => { const r = tab.getBoundingClientRect(); return !tab.classList.contains('active') && r.left >= s.left && r.right <= s.right; });
    const r = tabs[i].getBoundingClientRect(); return { i, x: r.left + 30, y: r.bottom - 2, id: openTabsSnapshot().tabs[i].id };`);
  await clickAt(run.driver, target.x, target.y);
  await run.driver.wait(() => exec('return openTabsSnapshot().activeId === arguments[0]', target.id), 60000, 'the clicked tab became the open book');
  const after = await strip();
  const nowActive = after.tabs.find((tab) => tab.active);
  assert.ok(nowActive.left >= after.left - 1 && nowActive.right <= after.right + 1, 'the newly open tab is in view');

  // A click on the lower edge of a close mark of a tab that is not active closes that tab only.
  const count = after.tabs.length;
  const closeAt = await exec(`const strip = document.getElementById('tab-strip'); const s = strip.getBoundingClientRect();
    const tab = [...strip.querySelectorAll('.tv-tab')].find((t) => { const r = t.getBoundingClientRect(); return !t.classList.contains('active') && r.left >= s.left && r.right <= s.right; });
    const c = tab.querySelector('.tv-tab-close').getBoundingClientRect(); return { x: c.left + c.width / 2, y: c.bottom - 1 };`);
  const openBefore = await exec('return state.fileName');
  await clickAt(run.driver, closeAt.x, closeAt.y);
  await run.driver.wait(() => exec('return openTabsSnapshot().tabs.length === arguments[0] - 1', count), 10000, 'the tab closed');
  assert.equal(await exec('return state.fileName'), openBefore);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
});

test('the two-page spread fits both pages with fit width, and a resize fits them again', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await openAndWait('pdf/pride-and-prejudice-pg1342.pdf', "state.fileType === 'pdf' && !!document.querySelector('.pdf-page-wrap canvas')");
  await skipPrompt();
  await exec('goToPage(5)');
  await run.driver.wait(() => exec("return state.currentPage === 5 && !!document.querySelector('.pdf-page-wrap[data-page=\"5\"]')"), 30000);
  const pagesFit = () =>
    exec(`const area = document.getElementById('canvas-area').getBoundingClientRect();
      const wraps = [...document.querySelectorAll('#canvas-area .pdf-page-wrap')].map((w) => w.getBoundingClientRect());
      return { n: wraps.length, fit: wraps.length === 2 && wraps.every((r) => r.left >= area.left - 1 && r.right <= area.right + 1), wide: wraps.reduce((s, r) => s + r.width, 0) > (area.width - 120) };`);
  await clickElement(run.driver, '#spread-btn');
  await run.driver.wait(async () => (await pagesFit()).n === 2, 30000, 'both pages drawn');
  await clickElement(run.driver, '#pdf-view-controls [aria-label="Fit to width"]');
  await run.driver.wait(async () => {
    const now = await pagesFit();
    return now.fit && now.wide;
  }, 30000, 'fit width fits both pages, filling the width');

  await run.driver.manage().window().setRect({ width: 1100, height: 900 });
  await run.driver.wait(async () => {
    const now = await pagesFit();
    return now.fit && now.wide;
  }, 30000, 'a narrower window fits both pages again');
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.wait(async () => {
    const now = await pagesFit();
    return now.fit && now.wide;
  }, 30000, 'a wider window fits both pages again');
  await clickElement(run.driver, '#spread-btn');
  await run.driver.wait(async () => (await pagesFit()).n === 1, 30000, 'one page again');
});

// The section document on screen in the EPUB renderer's frame.
const EPUB_FRAME = '#epub-container iframe';

async function openEpub(relative) {
  await openAndWait(relative, "state.fileType === 'epub' && !!document.querySelector('#epub-container iframe')?.contentDocument?.body && document.querySelectorAll('#toc-list .toc-item').length > 0");
  await skipPrompt();
}

async function clickContentsEntry(label) {
  await exec(`const entry = [...document.querySelectorAll('#toc-list .toc-item')].find((e) => e.textContent.trim().toLowerCase().includes(arguments[0].toLowerCase())); entry.scrollIntoView({ block: 'center' }); entry.dataset.probe = '1';`, label);
  await clickElement(run.driver, '#toc-list .toc-item[data-probe="1"]');
  await exec("document.querySelector('#toc-list .toc-item[data-probe]').removeAttribute('data-probe')");
}

test('an EPUB highlight is painted in its own section only', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await openEpub('epub/epubjs-alice-epub3-nav-illustrated.epub');
  const sectionHas = (words) => exec(`const d = document.querySelector(arguments[1])?.contentDocument; return !!d?.body && d.body.textContent.replace(/\\s+/g, ' ').includes(arguments[0]);`, words, EPUB_FRAME);
  await clickContentsEntry('Down the Rabbit-Hole');
  await run.driver.wait(() => sectionHas('Alice was beginning to get very tired'), 30000, 'chapter 1 shown');
  await scrollPhraseIntoView(run.driver, 'body', 'White Rabbit', { frameSelector: EPUB_FRAME });
  const selected = await dragSelectPhrase(run.driver, 'body', 'White Rabbit', { frameSelector: EPUB_FRAME });
  assert.equal(selected.trim(), 'White Rabbit');
  await run.driver.wait(() => exec("return document.getElementById('sel-toolbar').classList.contains('visible')"), 10000, 'the selection toolbar');
  await clickElement(run.driver, '#sel-toolbar button[data-color="rose"]');
  await run.driver.wait(() => exec("return state.highlights.some((h) => h.text.trim() === 'White Rabbit')"), 10000, 'the highlight recorded');
  const record = await exec("return state.highlights.find((h) => h.text.trim() === 'White Rabbit')");
  const painted = () => exec(`const d = document.querySelector(arguments[1]).contentDocument; return d.querySelectorAll('mark[data-tavro-hl="' + arguments[0] + '"]').length;`, String(record.id), EPUB_FRAME);
  await run.driver.wait(async () => (await painted()) > 0, 10000, 'painted in chapter 1');

  await clickContentsEntry('The Pool of Tears');
  await run.driver.wait(() => sectionHas('Curiouser and curiouser'), 30000, 'chapter 2 shown');
  assert.ok(await sectionHas('White Rabbit'), 'chapter 2 holds the same words');
  await exec('reapplyEpubHighlights()');
  assert.equal(await painted(), 0, 'the chapter-1 highlight is not painted in chapter 2');

  await clickContentsEntry('Down the Rabbit-Hole');
  await run.driver.wait(() => sectionHas('Alice was beginning to get very tired'), 30000, 'chapter 1 again');
  await run.driver.wait(async () => (await painted()) > 0, 10000, 'painted in chapter 1 again');
});

test('a contents entry into a section not yet shown lands on its heading', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await openEpub('epub/idpf-childrens-literature.epub');
  await clickContentsEntry('True Charity');
  const offset = () =>
    exec(`const frame = document.querySelector(arguments[0]); const d = frame?.contentDocument; if (!d) return null;
      const heading = [...d.querySelectorAll('h1, h2, h3, h4, h5, h6')].find((h) => h.textContent.includes('True Charity'));
      if (!heading) return null;
      let scroller = frame.parentElement; while (scroller && scroller.scrollHeight <= scroller.clientHeight + 1) scroller = scroller.parentElement;
      const view = (scroller || document.documentElement).getBoundingClientRect();
      return frame.getBoundingClientRect().top + heading.getBoundingClientRect().top - view.top;`, EPUB_FRAME);
  await run.driver.wait(async () => {
    const at = await offset();
    return at !== null && at >= -40 && at <= 160;
  }, 60000, 'the heading at the top of the view').catch(async (err) => {
    throw new Error(`${err.message}: the heading lies ${await offset()} px from the view's top`);
  });
});
