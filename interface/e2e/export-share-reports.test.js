// Taking annotations out of the program in the real window: the highlights of the P&P TXT exported
// in every format (Copy read back by pasting from the system clipboard, Download read from the
// download folder), a highlight shared to X through a stand-in browser registered for https links,
// and both PDF reports of a library with two read books, read back with the PDF engine.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, inPage, fixturesDir, waitForStart, waitForSettings } from './harness.js';
import { pdfText } from './pdf-text.js';
import { installStandInHandlers } from './stand-in-handlers.js';

const SAMPLE_TXT = 'txt/pride-and-prejudice-pg1342.txt';
const SAMPLE_PDF = 'pdf/pypdf-pdflatex-outline.pdf';
const GREEK_NOTE = 'virtue → ἀρετή, as the Greeks said';

const PAGE_HELPERS = `const until = async (check, ms = 30000) => {
    const end = Date.now() + ms;
    while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
    return false;
  };
  const notices = () => document.getElementById('notif').textContent;`;

// A stand-in browser: the profile's handler of https links, which appends each address to a file.
const installFakeBrowser = (profile) => installStandInHandlers(profile, { browser: ['x-scheme-handler/https'] }).browser;

async function waitForFile(path, timeout = 20000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (existsSync(path)) {
      const bytes = readFileSync(path);
      // The download is complete once the web view has renamed it into place and it holds data.
      if (bytes.length > 0) return bytes;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no file at ${path}; the folder holds ${existsSync(join(path, '..')) ? readdirSync(join(path, '..')).join(', ') : 'nothing'}`);
}

let run;
let profile;
let browserLog;
let downloads;

before(async () => {
  if (!existsSync(fixturesDir)) return;
  profile = makeProfile();
  browserLog = installFakeBrowser(profile);
  downloads = join(profile.home, 'Downloads');
  run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && TavroNative.preloadSettings && window.libGet && window.openExport)', 'the page is ready');
  await waitForSettings(run.driver);
  await run.driver.manage().setTimeouts({ script: 120000 });
});

after(async () => {
  if (run) await run.quit();
  profile?.remove();
});

// Opens a book from its bytes, keeps it in the library as a whole file and turns to `page`.
async function openAndKeep(relative, name, page) {
  const bytes = readFileSync(fixture(relative));
  const result = await inPage(
    run.driver,
    `${PAGE_HELPERS}
     const [b64, name, page] = args;
     const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
     loadFile(new File([bytes], name));
     if (!(await until(() => document.getElementById('save-prompt').classList.contains('open')))) return { error: 'no save prompt' };
     document.getElementById('save-btn-local').click();
     if (!(await until(() => state._libId && !state._lastPendingSave && state.totalPages > 1 && state._sessionStart))) return { error: 'the book was not kept' };
     while (state.currentPage < page) {
       const next = state.currentPage + 1;
       nextPage();
       if (!(await until(() => state.currentPage === next))) return { error: 'no page turn' };
     }
     return { title: state.bookTitle, key: getCurrentBookKey(), libId: state._libId };`,
    bytes.toString('base64'),
    name,
    page,
  );
  assert.equal(result.error, undefined, result.error);
  return result;
}

// Clicks as the user would. A menu or dialog that is still fading in refuses the click: try again
// until it takes it.
async function clickWhenReady(locator, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      await run.driver.findElement(locator).click();
      return;
    } catch (err) {
      if (Date.now() > end || !/NotInteractable|ClickIntercepted/.test(err.name)) throw err;
      await new Promise((r) => setTimeout(r, 100));
    }
  }
}

async function clickButton(containerId, label) {
  await clickWhenReady(By.xpath(`//*[@id='${containerId}']//button[normalize-space(.)='${label}']`));
}

// Pastes the system clipboard into a text area laid over the window and returns what arrived.
async function pasteClipboard() {
  await run.driver.executeScript(`
    let area = document.getElementById('e2e-paste');
    if (!area) {
      area = document.createElement('textarea');
      area.id = 'e2e-paste';
      area.style.cssText = 'position:fixed;bottom:10px;right:10px;width:200px;height:60px;z-index:99999';
      document.body.appendChild(area);
    }
    area.value = '';`);
  const area = await run.driver.findElement(By.id('e2e-paste'));
  await area.click();
  await area.sendKeys(Key.chord(Key.CONTROL, 'v'));
  let pasted = '';
  await run.driver.wait(async () => {
    pasted = await run.driver.executeScript("return document.getElementById('e2e-paste').value");
    return pasted.length > 0;
  }, 10000);
  return pasted;
}

test('the highlights of the P&P TXT in every format: Copy reaches the clipboard, Download the download folder; a highlight goes to X', async (t) => {
  if (!run) return t.skip('sample documents not found');
  const book = await openAndKeep(SAMPLE_TXT, 'pride-and-prejudice.txt', 3);
  const added = await inPage(
    run.driver,
    `${PAGE_HELPERS}
     const [key] = args;
     const ts = new Date().toISOString();
     state.highlights.push(
       { id: 1, bookKey: key, color: 'yellow', page: 1, text: 'It is a truth universally acknowledged', note: 'Irony <script>x</script> & wit\\nsecond line', tags: ['irony', 'opening'], ts },
       { id: 2, bookKey: key, color: 'teal', page: 2, text: 'a single man in possession of a good fortune, must be in want of a wife', note: '', tags: [], ts },
       { id: 3, bookKey: 'another-book', color: 'blue', page: 1, text: 'not this book', note: '', tags: [], ts },
     );
     state.bookmarks.push({ id: 4, bookKey: key, page: 2, label: 'Mr. Bennet', ts });
     persist();
     // The statistics block comes with the analysis: wait for it so that every format is final.
     if (!(await until(() => state.nlp, 90000))) return { error: 'no analysis result' };
     return {};`,
    book.key,
  );
  assert.equal(added.error, undefined, added.error);

  // The menu's item opens the dialog.
  await run.driver.executeScript('toggleMenu()');
  await clickWhenReady(By.id('menu-export'));
  await run.driver.wait(() => run.driver.executeScript("return document.getElementById('export-modal').classList.contains('open')"), 5000);
  const stem = book.title.replace(/[^A-Za-z0-9]/g, '-').toLowerCase();

  for (const fmt of ['md', 'txt', 'csv']) {
    await clickWhenReady(By.id(`export-fmt-${fmt}`));
    const shown = await run.driver.executeScript("return document.getElementById('export-text').value");
    assert.ok(shown.includes('It is a truth universally acknowledged'), shown);
    assert.ok(!shown.includes('not this book'));
    await clickButton('export-modal', 'Copy');
    await run.driver.wait(() => run.driver.executeScript("return document.getElementById('notif').textContent === 'Copied to clipboard!'"), 5000);
    assert.equal(await pasteClipboard(), shown, `${fmt}: the clipboard holds the shown text`);
    await run.driver.executeScript("document.getElementById('notif').textContent = ''");
    await clickButton('export-modal', 'Download file');
    const saved = await waitForFile(join(downloads, `${stem}-annotations.${fmt}`));
    assert.equal(saved.toString('utf8'), shown, `${fmt}: the file holds the shown text`);
  }
  const files = readdirSync(downloads).sort();
  assert.deepEqual(files, ['csv', 'md', 'txt'].map((ext) => `${stem}-annotations.${ext}`));
  const markdown = readFileSync(join(downloads, `${stem}-annotations.md`), 'utf8');
  assert.match(markdown, /^## Reading statistics$/m);
  assert.match(markdown, /^> 📝 Irony \\<script>x\\<\/script> & wit\n> second line$/m);
  const csv = readFileSync(join(downloads, `${stem}-annotations.csv`), 'utf8');
  assert.match(csv, /^Type,Category,Page,Text,Note,Tags,Date\nHighlight,"Key idea",1,"It is a truth universally acknowledged","Irony <script>x<\/script> & wit\nsecond line","irony; opening",/);
  assert.match(csv, /\nBookmark,"",2,"Mr\. Bennet","","",""\n$/);
  await clickButton('export-modal', 'Close');

  // Share the longest highlight to X from the share modal.
  await run.driver.executeScript('openShareModal()');
  await clickWhenReady(By.css('#share-modal input[name="share-what"][value="highlight"]'));
  const text = await run.driver.executeScript("return document.getElementById('share-preview-box').textContent");
  assert.equal(text, `"a single man in possession of a good fortune, must be in want of a wife"\n\n— ${book.title}`);
  await clickButton('share-modal', 'X / Twitter');
  await waitForFile(browserLog);
  const [url] = readFileSync(browserLog, 'utf8').trim().split('\n');
  assert.ok(url.startsWith('https://x.com/intent/tweet?text='), url);
  assert.equal(new URL(url).searchParams.get('text'), text);
  assert.equal(await run.driver.executeScript("return document.getElementById('share-modal').classList.contains('open')"), false);
});

test('both reports of a library with two read books are PDFs with the titles, the totals and a note with "→" and Greek intact', async (t) => {
  if (!run) return t.skip('sample documents not found');
  // The TXT stays in the library from the first test; its session is stored when the PDF opens.
  const pdf = await openAndKeep(SAMPLE_PDF, 'outline.pdf', 3);
  const prepared = await inPage(
    run.driver,
    `${PAGE_HELPERS}
     const [key, note] = args;
     state.highlights.push({ id: 10, bookKey: key, color: 'rose', page: 2, text: 'An outline of the sections', note, tags: ['greek'], ts: new Date().toISOString() });
     persist();
     // Opening another book ends the PDF's session and stores its position.
     loadSampleText();
     if (!(await until(() => state.fileName === 'Moby-Dick-excerpt.txt' && state._sessionStart))) return { error: 'the sample did not open' };
     // The sample stays out of the library; its save prompt would cover the menu.
     await until(() => document.getElementById('save-prompt').classList.contains('open'), 5000);
     dismissSavePrompt();
     const records = await libGetAll();
     const sessions = Object.keys(localStorage).filter((k) => k.startsWith('tavro_sess_')).map((k) => JSON.parse(localStorage.getItem(k)).length);
     return { titles: records.map((r) => r.title), sessions };`,
    pdf.key,
    GREEK_NOTE,
  );
  assert.equal(prepared.error, undefined, prepared.error);
  assert.equal(prepared.titles.length, 2, JSON.stringify(prepared));
  assert.deepEqual(prepared.sessions, [1, 1]);

  // Long titles are cut in the reports (the depth report keeps 55 characters, the row its first line).
  const titleStarts = prepared.titles.map((title) => title.slice(0, 40));
  for (const [label, done] of [
    ['Reading progress report', 'Reading report downloaded ✓'],
    ['Highlights & depth report', 'Annotation report downloaded ✓'],
  ]) {
    await run.driver.executeScript('toggleMenu()');
    await clickWhenReady(By.xpath(`//button[contains(@class,'menu-item') and normalize-space(.)='${label}']`));
    await run.driver.wait(() => run.driver.executeScript(`return document.getElementById('notif').textContent === ${JSON.stringify(done)}`), 60000);
  }

  const reading = pdfText(await waitForFile(join(downloads, 'tavro-reading-report.pdf')));
  for (const expected of ['Reading Progress Report', '2 books in your library', 'BOOKS IN LIBRARY', 'STARTED READING', ...titleStarts, '2 sessions', 'Page 1 of 1']) {
    assert.ok(reading.includes(expected), `reading report lacks ${JSON.stringify(expected)}:\n${reading}`);
  }

  const depth = pdfText(await waitForFile(join(downloads, 'tavro-annotation-report.pdf')));
  for (const expected of ['Highlights & Depth Report', 'TOTAL HIGHLIGHTS', ...titleStarts, `→ ${GREEK_NOTE}`, '#greek ×1', '#irony ×1']) {
    assert.ok(depth.includes(expected), `depth report lacks ${JSON.stringify(expected)}:\n${depth}`);
  }
  // Four highlights in all, one bookmark; two with notes, two tagged.
  assert.match(depth.replace(/\s+/g, ' '), /4 TOTAL HIGHLIGHTS 2 WITH NOTES 2 TAGGED 1 BOOKMARKS/);
});
