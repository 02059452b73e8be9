// Reading mode's chapter strip and the open-book tabs in the real window, over a library of ten
// sample books: the strip's book, chapter and library tabs and the setting that hides the bar;
// tabs for three and four open books, closing the active one, and the tabs kept across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, inPage, clearSavePrompt, programPath, openInPage, waitForStart, waitForSettings } from './harness.js';

const screenshotDir = process.env.TAVRO_SCREENSHOT_DIR || join(dirname(programPath), 'screenshots');

async function screenshot(driver, name) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, name), await driver.takeScreenshot(), 'base64');
}

// Ten books saved to the library, the first opened longest ago. The long DOCX (62 chapters) is
// read in reading mode; the last saved, so most recently opened, is the outline PDF.
const LIBRARY = [
  ['docx/pride-and-prejudice-pg1342-pandoc.docx', 'pride-and-prejudice.docx'],
  ['cbz/comicbox-captain-science-001-nested-folder-xml.cbz', 'captain-science.cbz'],
  ['md/pandoc-testsuite.md', 'testsuite.md'],
  ['fb2/pandoc-writer-nested-sections-notes.fb2', 'nested-sections.fb2'],
  ['pdf/ocrmypdf-c02-22.pdf', 'battle-report.pdf'],
  ['docx/mammoth-strict-format.docx', 'strict-format.docx'],
  ['docx/mammoth-tables.docx', 'tables.docx'],
  ['epub/idpf-childrens-literature.epub', 'childrens-literature.epub'],
  ['epub/epubjs-alice-without-cover-minimal.epub', 'alice-minimal.epub'],
  ['pdf/pypdf-pdflatex-outline.pdf', 'outline.pdf'],
];

async function start(t, profile) {
  const run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.saveToLibrary && window.openTabsSnapshot)', 'the page is ready');
  await run.driver.manage().setTimeouts({ script: 90000 });
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await waitForSettings(run.driver);
  return run;
}

// Saves the books as whole files, the first opened longest ago; resolves to their ids in order.
async function saveLibrary(driver, books) {
  const ids = await inPage(
    driver,
    `const ids = [];
     let at = Date.now() - 24 * 3600 * 1000;
     for (const [path, name] of args[0]) {
       const bytes = new Uint8Array(await TavroNative.readFile(path));
       const { record } = await saveToLibrary(new File([bytes], name), bytes, 'local');
       at += 60000;
       await libUpdate(record.id, (r) => ({ ...r, lastOpened: at }));
       ids.push(record.id);
     }
     return ids;`,
    books.map(([path, name]) => [fixture(path), name]),
  );
  assert.equal(ids.error, undefined, ids.error);
  return ids;
}

// Waits until the book of tab `id` has loaded and registered its tab.
async function waitForTab(driver, id, what = id) {
  await driver.wait(
    () => driver.executeScript('return openTabsSnapshot().activeId === arguments[0] && !!state.fileName && document.getElementById("loading")?.classList.contains("active") !== true', id),
    30000,
    `${what} loaded and its tab active`,
  );
}

async function openFile(driver, path, name) {
  await openInPage(driver, fixture(path), name);
}

const stripState = (driver) =>
  driver.executeScript(`const q = (s) => [...document.querySelectorAll('#reading-strip ' + s)];
    return {
      barShown: !document.getElementById('reading-bar').classList.contains('hidden') && getComputedStyle(document.getElementById('reading-bar')).display !== 'none',
      book: q('.rs-book').map((el) => el.textContent),
      labels: q('.rs-label').map((el) => el.textContent),
      chapters: q('.rs-chapter').length,
      activeChapter: q('.rs-chapter.active').map((el) => Number(el.dataset.chidx)),
      library: q('.rs-library').map((el) => el.title),
    };`);

test('reading mode: the book, its chapters and eight other books; chapter and library tabs; the setting', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  const run = await start(t, profile);
  t.after(() => run.quit().then(() => profile.remove()));
  const { driver } = run;
  const ids = await saveLibrary(driver, LIBRARY);

  await inPage(driver, 'await openFromLibrary(args[0]);', ids[0]);
  await waitForTab(driver, ids[0], 'the long DOCX');
  await driver.findElement(By.id('reading-mode-btn')).click();
  await driver.wait(async () => (await stripState(driver)).library.length > 0, 10000, 'the strip built');

  const shown = await stripState(driver);
  const expectedOthers = await inPage(driver, `return (await libGetAll()).filter((r) => r.id !== args[0]).slice(0, 8).map((r) => r.title || r.name);`, ids[0]);
  assert.equal(shown.barShown, true);
  assert.equal(shown.book.length, 1);
  assert.deepEqual(shown.labels, ['Chapters', 'Library']);
  assert.equal(shown.chapters, 24, 'the first 24 of the 62 chapters');
  assert.deepEqual(shown.library, expectedOthers);
  assert.equal(shown.library.length, 8);
  assert.deepEqual(shown.activeChapter, [0]);

  // The fifth chapter tab goes to its chapter's page.
  const expectedPage = await driver.executeScript(
    `const c = state.chapterTexts[4];
     const f = typeof c.pos === 'number' ? c.pos / state.fullText.length : 4 / state.chapterTexts.length;
     return Math.max(1, Math.round(f * state.totalPages));`,
  );
  assert.ok(expectedPage > 1);
  await driver.findElement(By.css('#reading-strip .rs-chapter[data-chidx="4"]')).click();
  await driver.wait(() => driver.executeScript('return state.currentPage === arguments[0]', expectedPage), 10000, 'moved to chapter 5');
  const marked = await stripState(driver);
  assert.deepEqual(marked.activeChapter, [4]);
  await screenshot(driver, 'reading-strip.png');

  // A library tab leaves reading mode and opens that book.
  const target = await driver.executeScript(
    'const el = document.querySelector("#reading-strip .rs-library"); return el.title;',
  );
  const targetId = await inPage(driver, 'return (await libGetAll()).find((r) => (r.title || r.name) === args[0]).id;', target);
  await driver.findElement(By.css('#reading-strip .rs-library')).click();
  await waitForTab(driver, targetId, target);
  assert.equal(await driver.executeScript('return state.readingMode || document.body.classList.contains("reading-mode")'), false);
  assert.equal(await driver.executeScript('return state._libId'), targetId);

  // The setting "off" hides the bar; switched back on outside reading mode, the next visit shows it.
  await driver.findElement(By.id('menu-btn')).click();
  const offButton = await driver.findElement(By.id('strip-toggle-off'));
  await driver.wait(until.elementIsVisible(offButton), 5000, 'the menu opened');
  await driver.wait(() => driver.executeScript('return getComputedStyle(document.getElementById("app-menu")).opacity === "1"'), 5000);
  await offButton.click();
  assert.equal(await driver.executeScript('return document.getElementById("strip-toggle-off").classList.contains("active")'), true);
  assert.equal(await driver.executeScript('return localStorage.getItem("tavro_reading_strip")'), 'off');
  await driver.executeScript('closeMenu(); toggleReadingMode();');
  assert.equal((await stripState(driver)).barShown, false);
  assert.equal(await driver.executeScript('return getComputedStyle(document.getElementById("exit-read-btn")).display !== "none"'), true, 'the quiet exit button remains');
  await driver.executeScript('toggleReadingMode(); setReadingStrip(true); toggleReadingMode();');
  await driver.wait(async () => (await stripState(driver)).library.length === 8, 10000, 'the strip is back');
  assert.equal((await stripState(driver)).barShown, true);
  await driver.findElement(By.css('#reading-bar .reading-bar-exit')).click();
  assert.equal(await driver.executeScript('return state.readingMode'), false);
  assert.equal(await driver.executeScript('return document.querySelectorAll("#reading-strip > *").length'), 0, 'the strip is emptied');
});

test('open-book tabs: one per book, the last active, closing the active middle tab, and a restart', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  t.after(() => profile.remove());
  const first = await start(t, profile);
  try {
    const { driver } = first;
    const ids = await saveLibrary(driver, LIBRARY);
    const tabIds = () => driver.executeScript('return openTabsSnapshot().tabs.map((t) => t.id)');
    const row = () =>
      driver.executeScript(`const strip = document.getElementById('tab-strip');
        return { hidden: strip.classList.contains('hidden'),
                 tabs: [...strip.querySelectorAll('.tv-tab')].map((el) => [el.querySelector('.tv-tab-type').textContent, el.querySelector('.tv-tab-name').textContent, el.classList.contains('active')]) };`);

    await inPage(driver, 'await openFromLibrary(args[0]);', ids[9]);
    await waitForTab(driver, ids[9], 'outline.pdf');
    assert.equal((await row()).hidden, true, 'one book: no row');

    await openFile(driver, 'txt/moby-dick-pg2701.txt', 'moby-dick.txt');
    const looseId = await driver.executeScript('return bookId("moby-dick.txt", arguments[0])', 1276201);
    await waitForTab(driver, looseId, 'moby-dick.txt');
    await clearSavePrompt(driver);

    await inPage(driver, 'await openFromLibrary(args[0]);', ids[8]);
    await waitForTab(driver, ids[8], 'alice-minimal.epub');
    const three = await row();
    assert.equal(three.hidden, false);
    assert.deepEqual(three.tabs.map(([type]) => type), ['PDF', 'TXT', 'EPUB']);
    assert.deepEqual(three.tabs.map(([, , active]) => active), [false, false, true], 'the last opened is active');
    assert.ok(three.tabs.every(([, name]) => name.length > 0), JSON.stringify(three.tabs));

    // A fourth book outside the library, then back to the middle one by its tab.
    await openFile(driver, 'txt/middlemarch-pg145.txt', 'middlemarch.txt');
    const looseId2 = await driver.executeScript('return bookId("middlemarch.txt", arguments[0])', 1812694);
    await waitForTab(driver, looseId2, 'middlemarch.txt');
    await clearSavePrompt(driver);
    assert.deepEqual(await tabIds(), [ids[9], looseId, ids[8], looseId2]);
    await screenshot(driver, 'open-tabs.png');

    // The tab of the book outside the library reopens it from this run's file.
    await driver.findElement(By.css('#tab-strip .tv-tab:nth-child(2) .tv-tab-name')).click();
    await waitForTab(driver, looseId, 'moby-dick.txt again');
    await clearSavePrompt(driver);
    assert.equal(await driver.executeScript('return state.fileName'), 'moby-dick.txt');
    assert.deepEqual(await tabIds(), [ids[9], looseId, ids[8], looseId2], 'no second tab for a book that has one');

    // Closing the active middle tab opens the tab to its right.
    await driver.findElement(By.css('#tab-strip .tv-tab:nth-child(2) .tv-tab-close')).click();
    await waitForTab(driver, ids[8], 'the right neighbour');
    assert.deepEqual(await tabIds(), [ids[9], ids[8], looseId2]);

    // Closing a tab that is not active leaves the open book.
    await driver.findElement(By.css('#tab-strip .tv-tab:nth-child(1) .tv-tab-close')).click();
    assert.deepEqual(await tabIds(), [ids[8], looseId2]);
    assert.equal(await driver.executeScript('return openTabsSnapshot().activeId'), ids[8]);

    const stored = JSON.parse(await driver.executeScript('return localStorage.getItem("tavro_open_tabs")'));
    assert.deepEqual(stored.map((tab) => tab.id), [ids[8], looseId2]);
    // One more library tab, so that two remain after the restart and the row shows.
    await inPage(driver, 'await openFromLibrary(args[0]);', ids[6]);
    await waitForTab(driver, ids[6], 'tables.docx');
    // The settings mirror writes the store file; the next start reads the tabs from there.
    const store = join(profile.appData, 'tavro-settings.json');
    await driver.wait(
      () => existsSync(store) && JSON.parse(JSON.parse(readFileSync(store, 'utf8')).tavro_open_tabs ?? '[]').length === 3,
      10000,
      'the tabs mirrored into the settings store',
    );
  } finally {
    await first.quit();
  }

  const second = await start(t, profile);
  try {
    const { driver } = second;
    await driver.wait(() => driver.executeScript('return openTabsSnapshot().tabs.length > 0'), 15000, 'the stored tabs read');
    const after = await driver.executeScript('return openTabsSnapshot()');
    assert.deepEqual(
      after.tabs.map((tab) => tab.fileType),
      ['epub', 'docx'],
      'the book outside the library lost its tab',
    );
    assert.equal(after.activeId, null, 'no tab active before a book loads');
    assert.deepEqual(JSON.parse(await driver.executeScript('return localStorage.getItem("tavro_open_tabs")')).length, 2, 'the pruned list is stored');
    assert.equal(await driver.executeScript('return document.getElementById("tab-strip").classList.contains("hidden")'), false);

    // A kept tab opens its library book.
    const epubId = after.tabs[0].id;
    await driver.findElement(By.css('#tab-strip .tv-tab:nth-child(1)')).click();
    await waitForTab(driver, epubId, 'alice-minimal.epub after the restart');
    assert.equal(await driver.executeScript('return state._libId'), epubId);
  } finally {
    await second.quit();
  }
});
