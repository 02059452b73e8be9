// Opening PDFs in the real window: a long book with its text, contents and selectable text layer,
// an outline, a scanned page, the refusals that must leave the open book alone, and an open that
// a quicker second open supersedes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, existsSync, readFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, fixture, fixturesDir, waitForStart } from './harness.js';

const BOOK = fixture('pdf/pride-and-prejudice-pg1342.pdf');
const OUTLINE = fixture('pdf/pypdf-pdflatex-outline.pdf');
const SCANNED = fixture('pdf/ocrmypdf-c02-22.pdf');
const PASSWORD = fixture('pdf/pypdf-libreoffice-writer-password.pdf');
const ZERO = fixture('malformed/zero-bytes.pdf');
const PNG_AS_PDF = fixture('malformed/png-named-as.pdf');
const LIMIT = 209715200;
const haveFixtures = existsSync(fixturesDir);

// A download cut off in the middle: the first half of a fixture's bytes, in a folder removed after.
const madeFolders = [];
function truncatedCopy(path) {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-cut-'));
  madeFolders.push(folder);
  const out = join(folder, 'cut-off.pdf');
  const bytes = readFileSync(path);
  writeFileSync(out, bytes.subarray(0, Math.floor(bytes.length / 2)));
  return out;
}

let run;

before(async () => {
  if (!haveFixtures) return;
  run = await startProgram();
  await run.waitForPage();
  await waitForStart(run.driver, 'return typeof window.loadFile === "function" && !!window.TavroNative', 'the page is ready');
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
});

after(async () => {
  for (const folder of madeFolders) rmSync(folder, { recursive: true, force: true });
  if (run) await run.quit().then(() => run.profile.remove());
});

// Opens a file from disk in the page; `size` makes the page report another size for the same bytes.
async function openInPage(path, { name, size } = {}) {
  await run.driver.executeAsyncScript(
    `const [path, name, size, done] = arguments;
     TavroNative.readFile(path).then((bytes) => {
       const file = new File([new Uint8Array(bytes)], name);
       if (size !== null) Object.defineProperty(file, 'size', { value: size });
       window.__notice = '';
       loadFile(file);
       done();
     }, (e) => done(String(e)));`,
    path,
    name ?? path.split('/').pop(),
    size ?? null,
  );
}

async function waitForBookShown(totalPages, timeout = 60000) {
  await run.driver.wait(
    () =>
      run.driver.executeScript(
        `return state.totalPages === arguments[0] && !!document.querySelector('#canvas-area .pdf-page-wrap canvas')
           && !document.getElementById('loading').classList.contains('active')`,
        totalPages,
      ),
    timeout,
  );
}

const notice = () => run.driver.executeScript("return document.getElementById('notif')?.textContent ?? ''");

async function waitForNotice(text, timeout = 20000) {
  await run.driver.wait(async () => (await notice()) === text, timeout, `notice "${text}"`);
}

function readerSnapshot() {
  return run.driver.executeScript(`return {
    fileName: state.fileName, bookTitle: state.bookTitle, shownTitle: document.getElementById('book-title').textContent,
    totalPages: state.totalPages, currentPage: state.currentPage, sameDoc: state.pdfDoc === window.__openDoc,
    pages: document.querySelectorAll('#canvas-area .pdf-page-wrap').length,
    dropZoneHidden: document.getElementById('drop-zone').classList.contains('hidden'),
    overlay: document.getElementById('loading').classList.contains('active'),
  }`);
}

test('the 234-page book opens with its page count, text and contents, and draws page 1', { skip: !haveFixtures }, async () => {
  await openInPage(BOOK);
  await waitForBookShown(234);
  const shown = await run.driver.executeScript(`return {
    pageTotal: document.getElementById('page-total').textContent,
    text: state.fullText.length, offsets: state.pdfPageOffsets.length,
    chapters: state.chapterTexts.length, firstChapter: state.chapterTexts[0].title,
    contents: [...document.querySelectorAll('#toc-list .toc-item')].map((e) => e.textContent),
    hasPrejudice: /Prejudice/i.test(state.fullText),
    words: document.querySelectorAll('.pdf-text-layer span').length,
    zoomLabel: document.getElementById('zoom-val').textContent,
  }`);
  assert.equal(shown.pageTotal, '/ 234');
  assert.equal(shown.offsets, 234);
  assert.ok(shown.text > 100000, `text length ${shown.text}`);
  assert.ok(shown.hasPrejudice);
  // 234 pages: runs of 23 pages, ten full ones and a last one of 4 pages.
  assert.equal(shown.chapters, 11);
  assert.equal(shown.firstChapter, 'Pages 1\u201323');
  // No outline: every 19th page from 1.
  assert.equal(shown.contents.length, 13);
  assert.equal(shown.contents[1], 'Page 2020');
  assert.ok(shown.words > 10, `text layer words ${shown.words}`);
  assert.match(shown.zoomLabel, /^\d+%$/);
  writeFileSync('/tmp/tavro-pdf-page1.png', await run.driver.takeScreenshot(), 'base64');
});

test('the text read by the workers is the text read page by page on the page\u2019s thread', { skip: !haveFixtures }, async () => {
  const compared = await run.driver.executeScript(`
    const doc = mupdf.Document.openDocument(state.currentAB, 'application/pdf');
    try {
      let fullText = '';
      const offsets = [];
      for (let i = 0; i < doc.countPages(); i += 1) {
        offsets.push(fullText.length);
        const page = doc.loadPage(i);
        const text = page.toStructuredText();
        fullText += text.asText() + '\\n';
        text.destroy();
        page.destroy();
      }
      const tailOk = state.chapterTexts.every((c, k) => {
        const end = k + 1 < state.chapterTexts.length ? state.pdfPageOffsets[23 * (k + 1)] : fullText.length;
        return fullText.slice(0, end).endsWith(c.text);
      });
      return { sameText: state.fullText === fullText, sameOffsets: JSON.stringify(state.pdfPageOffsets) === JSON.stringify(offsets),
        tailOk, byWorkers: performance.getEntriesByName('pdf-open:workers').length > 0 };
    } finally {
      doc.destroy();
    }`);
  assert.deepEqual(compared, { sameText: true, sameOffsets: true, tailOk: true, byWorkers: true });
});

test('a word of the text layer can be selected and read back', { skip: !haveFixtures }, async () => {
  const picked = await run.driver.executeScript(`
    const span = [...document.querySelectorAll('.pdf-text-layer span')].find((s) => /^[A-Za-z]{4,}\\s?$/.test(s.textContent));
    const word = span.textContent.trim();
    const range = document.createRange();
    range.setStart(span.firstChild, 0);
    range.setEnd(span.firstChild, word.length);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    const box = span.getBoundingClientRect();
    return { word, selected: selection.toString(), width: box.width, height: box.height };
  `);
  assert.equal(picked.selected, picked.word);
  assert.ok(picked.width > 0 && picked.height > 0);
});

const areaGeometry = () =>
  run.driver.executeScript(`const area = document.getElementById('canvas-area');
    const box = area.getBoundingClientRect();
    const pages = [...area.querySelectorAll('.pdf-page-wrap')].map((w) => {
      const r = w.getBoundingClientRect();
      return { page: Number(w.dataset.page), left: r.left - box.left, right: r.right - box.left, top: r.top - box.top };
    });
    return { scrollTop: area.scrollTop, scrollLeft: area.scrollLeft, clientWidth: area.clientWidth,
             scrollWidth: area.scrollWidth, current: state.currentPage, pages };`);

test('a page turn starts the new page at its top', { skip: !haveFixtures }, async () => {
  await run.driver.executeScript('goToPage(3)');
  await run.driver.wait(async () => (await areaGeometry()).pages[0]?.page === 3, 10000);
  await run.driver.executeScript("const a = document.getElementById('canvas-area'); a.scrollTop = a.scrollHeight;");
  assert.ok((await areaGeometry()).scrollTop > 0, 'page 3 scrolled down');
  await run.driver.executeScript('nextPage()');
  await run.driver.wait(async () => (await areaGeometry()).current === 4, 10000);
  const shown = await areaGeometry();
  assert.equal(shown.pages[0].page, 4);
  assert.equal(shown.scrollTop, 0);
});

test('at 195 % the whole page can be scrolled into view, left edge first', { skip: !haveFixtures }, async () => {
  const fitted = await run.driver.executeScript('return state.zoom');
  await run.driver.executeScript('setZoom(1.95)');
  await run.driver.wait(async () => {
    const g = await areaGeometry();
    return g.pages.length === 1 && g.pages[0].right - g.pages[0].left > g.clientWidth;
  }, 10000);
  await run.driver.executeScript("document.getElementById('canvas-area').scrollLeft = 0");
  const start = await areaGeometry();
  assert.equal(start.scrollLeft, 0);
  assert.ok(start.pages[0].left >= 0, `left edge in view at scroll 0 (${start.pages[0].left})`);
  assert.ok(start.scrollWidth > start.clientWidth);
  await run.driver.executeScript("const a = document.getElementById('canvas-area'); a.scrollLeft = a.scrollWidth;");
  const end = await areaGeometry();
  assert.ok(end.pages[0].right <= end.clientWidth + 1, `right edge reachable (${end.pages[0].right})`);
  await run.driver.executeScript('setZoom(arguments[0])', fitted);
});

test('the two-page spread shows the pages side by side', { skip: !haveFixtures }, async () => {
  await run.driver.executeScript('goToPage(5)');
  await run.driver.wait(async () => (await areaGeometry()).pages[0]?.page === 5, 10000);
  await run.driver.executeScript('toggleSpread()');
  await run.driver.wait(async () => (await areaGeometry()).pages.length === 2, 10000);
  const shown = await areaGeometry();
  const [left, right] = shown.pages;
  assert.deepEqual([left.page, right.page], [5, 6]);
  assert.ok(right.left >= left.right, `page 6 beside page 5 (${JSON.stringify(shown.pages)})`);
  assert.equal(Math.round(right.top), Math.round(left.top));
  await run.driver.executeScript('toggleSpread()');
  await run.driver.wait(async () => (await areaGeometry()).pages.length === 1, 10000);
});

test('pages turn through the drawer, the newest render winning', { skip: !haveFixtures }, async () => {
  await run.driver.executeAsyncScript(`const done = arguments[0];
    renderPDFPage(7); renderPDFPage(8).then(done);`);
  const after = await run.driver.executeScript(`return {
    current: state.currentPage, input: document.getElementById('page-input').value,
    pages: [...document.querySelectorAll('#canvas-area .pdf-page-wrap')].map((w) => w.dataset.page) }`);
  assert.deepEqual(after, { current: 8, input: '8', pages: ['8'] });
  await run.driver.executeAsyncScript('renderPDFPage(1).then(arguments[0]);');
  await run.driver.executeScript('window.__openDoc = state.pdfDoc');
});

const REFUSALS = [
  { label: 'one byte over the limit', path: BOOK, name: 'huge.pdf', size: LIMIT + 1, message: 'File too large (>200MB). Try a smaller file.' },
  { label: 'an unsupported extension', path: BOOK, name: 'book.xyz', message: 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.' },
  { label: 'a 0-byte file', path: ZERO, message: 'File appears to be empty.' },
  { label: 'a PNG named .pdf', path: PNG_AS_PDF, message: 'Error opening PDF: the file is not a PDF document' },
  { label: 'a password-protected PDF', path: PASSWORD, message: 'Error opening PDF: this PDF is password-protected' },
  { label: 'a PDF cut off halfway', path: haveFixtures ? truncatedCopy(SCANNED) : '', name: 'cut-off.pdf', message: 'Error opening PDF: the document has no pages' },
];

test('each refused file gives its message and leaves the open book as it was', { skip: !haveFixtures }, async (t) => {
  const before = await readerSnapshot();
  assert.equal(before.fileName, 'pride-and-prejudice-pg1342.pdf');
  for (const row of REFUSALS) {
    await t.test(row.label, async () => {
      await openInPage(row.path, { name: row.name, size: row.size });
      await waitForNotice(row.message);
      assert.deepEqual(await readerSnapshot(), before);
    });
  }
});

test('a file of exactly the limit is accepted', { skip: !haveFixtures }, async () => {
  await openInPage(OUTLINE, { name: 'at-the-limit.pdf', size: LIMIT });
  await waitForBookShown(4);
  assert.equal(await run.driver.executeScript('return state.fileName'), 'at-the-limit.pdf');
});

// The engine reports this file's outline as nine entries on one level; nesting of deeper
// outlines into lvl2/lvl3 rows is covered by the contents unit tests.
test('a PDF with an outline shows its contents, each entry going to its page', { skip: !haveFixtures }, async () => {
  await openInPage(OUTLINE);
  await waitForBookShown(4);
  const rows = await run.driver.executeScript(
    "return [...document.querySelectorAll('#toc-list .toc-item')].map((e) => e.textContent)",
  );
  assert.deepEqual(rows, ['Foo', 'Bar', 'Baz', 'Foo', 'Bar', 'Baz', 'Foo', 'Bar', 'Baz']);
  await run.driver.executeScript("document.querySelectorAll('#toc-list .toc-item')[7].click()");
  await run.driver.wait(() => run.driver.executeScript('return state.currentPage === 4'), 10000);
});

test('the scanned page opens with no text and no notice', { skip: !haveFixtures }, async () => {
  await run.driver.executeScript("document.getElementById('notif').textContent = ''");
  await openInPage(SCANNED);
  await waitForBookShown(1);
  await run.driver.sleep(300);
  const shown = await run.driver.executeScript(`return { text: state.fullText.trim(),
    words: document.querySelectorAll('.pdf-text-layer span').length, notice: document.getElementById('notif').textContent }`);
  assert.deepEqual(shown, { text: '', words: 0, notice: '' });
});

test('a quick second open supersedes the first', { skip: !haveFixtures }, async () => {
  await openInPage(BOOK);
  await run.driver.sleep(50);
  await openInPage(OUTLINE);
  await waitForBookShown(4);
  await run.driver.sleep(1500);
  const shown = await run.driver.executeScript(`return { fileName: state.fileName, total: state.totalPages,
    pages: document.querySelectorAll('#canvas-area .pdf-page-wrap').length, title: state.bookTitle }`);
  assert.equal(shown.fileName, 'pypdf-pdflatex-outline.pdf');
  assert.equal(shown.total, 4);
  assert.equal(shown.pages, 1);
});
