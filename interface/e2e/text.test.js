// Text books in the real window: plain-text novels with their contents, 600-word pages and
// titles; page turns by toolbar, footer, page box and keys; zoom and fit on text; the Word
// fixtures with their headings as chapters, a DOCX named .doc, the refused legacy Word file, and
// links inside a DOCX that never navigate the window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import JSZip from 'jszip';
import { By } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, fixturesDir, programPath, clearSavePrompt, openInPage, startReader, paintedFrames, waitForStartupSteps, waitForStart, openBytesInPage } from './harness.js';
import { decodeTextBytes } from '../app/documents/text/text-decoding.js';
import { guessTxtTitle, txtChapters } from '../app/documents/txt/txt-structure.js';
import { docxPackage, wordPara, wordRun, R } from './docx-builder.js';
import { LEGACY_DOC_MESSAGE } from '../app/documents/docx/docx-signature.js';

const haveFixtures = existsSync(fixturesDir);
const skip = haveFixtures ? false : `sample documents not found at ${fixturesDir}`;
const screenshotDir = process.env.TAVRO_SCREENSHOT_DIR || join(dirname(programPath), 'screenshots');

let run;

before(async () => {
  if (!haveFixtures) return;
  run = await startReader();
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
});

const js = (script, ...args) => run.driver.executeScript(script, ...args);

async function openFile(path, name = path.split('/').pop()) {
  await js("document.getElementById('notif').textContent = ''");
  await openInPage(run.driver, path, name);
}

// Opens bytes made in the test (no file on disk needed).
const openBytes = (bytes, name) => openBytesInPage(run.driver, bytes, name);

async function waitForTextBook(fileName, timeout = 90000) {
  await run.driver.wait(
    () =>
      js(
        `return state.fileName === arguments[0] && state.txtPages.length > 0
           && !!document.querySelector('#txt-viewer .txt-page') && state.nlp !== undefined
           && !document.getElementById('loading').classList.contains('active')`,
        fileName,
      ),
    timeout,
    `${fileName} shown`,
  );
  // A book outside the library is offered to the library; these tests read without keeping it.
  await clearSavePrompt(run.driver);
}

const notice = () => js("return document.getElementById('notif').textContent");
const shownPage = () =>
  js(`return { current: state.currentPage, box: document.getElementById('page-input').value,
    footer: document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent }`);
const tocTitles = () => js("return [...document.querySelectorAll('#toc-list .toc-item')].map((i) => i.firstChild.textContent)");

function expectedTxt(relative) {
  const text = decodeTextBytes(readFileSync(fixture(relative)));
  const words = text.split(/\s+/).filter(Boolean).length;
  return { text, words, title: guessTxtTitle(text), chapters: txtChapters(text).map((c) => c.title) };
}

test('Pride and Prejudice as TXT: contents, pages of 600 words, title, and every way to turn a page', { skip }, async (t) => {
  const book = 'pride-and-prejudice-pg1342.txt';
  const expected = expectedTxt(`txt/${book}`);
  await openFile(fixture(`txt/${book}`));
  await waitForTextBook(book);

  const opened = await js(`return { title: state.bookTitle, header: document.getElementById('book-title').textContent,
    total: state.totalPages, pageTotal: document.getElementById('page-total').textContent,
    firstPageWords: state.txtPages[0].text.split(/\\s+/).filter(Boolean).length,
    analysed: !!state.nlp, fullTextStartsClean: state.fullText.charCodeAt(0) !== 0xfeff }`);
  assert.equal(opened.title, expected.title);
  assert.equal(opened.header, expected.title);
  assert.equal(opened.total, Math.ceil(expected.words / 600));
  assert.equal(opened.pageTotal, `/ ${opened.total}`);
  assert.equal(opened.firstPageWords, 600);
  assert.equal(opened.analysed, true, 'the analysis finished before the first page');
  assert.equal(opened.fullTextStartsClean, true, 'the byte-order mark is dropped');
  // Headings are found by the case-sensitive pattern, which does not take "Chapter 1": the
  // contents list exactly the chapters that rule yields.
  assert.deepEqual(await tocTitles(), expected.chapters);

  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, 'txt-page.png'), await run.driver.takeScreenshot(), 'base64');

  // Nothing may lie over the toolbar: the loading overlay has gone and the save prompt is closed.
  await clearSavePrompt(run.driver);
  await run.driver.wait(() => js("return !document.getElementById('loading').classList.contains('active')"), 60000);
  await paintedFrames(run.driver);
  await run.driver.findElement(By.css('#toolbar button[aria-label="Next page"]')).click();
  assert.deepEqual(await shownPage(), { current: 2, box: '2', footer: `Page 2 of ${opened.total}` });
  await run.driver.findElement(By.xpath("//button[@class='txt-pg-btn' and contains(., 'Next')]")).click();
  assert.equal((await shownPage()).current, 3);
  assert.equal(await js("return document.getElementById('canvas-area').scrollTop"), 0, 'a new page shows from its top');
  await run.driver.findElement(By.xpath("//button[@class='txt-pg-btn' and contains(., 'Previous')]")).click();
  assert.equal((await shownPage()).current, 2);
  await run.driver.findElement(By.css('#toolbar button[aria-label="Previous page"]')).click();
  assert.equal((await shownPage()).current, 1);

  const box = await run.driver.findElement(By.id('page-input'));
  await box.clear();
  await box.sendKeys('42\n');
  await js("document.getElementById('page-input').blur()");
  assert.deepEqual(await shownPage(), { current: 42, box: '42', footer: `Page 42 of ${opened.total}` });
  await js("const b = document.getElementById('page-input'); b.value = ''; b.dispatchEvent(new Event('change'))");
  assert.equal((await shownPage()).current, 42, 'an empty page box changes nothing');
  await js("const b = document.getElementById('page-input'); b.value = '99999'; b.dispatchEvent(new Event('change'))");
  assert.equal((await shownPage()).current, opened.total, 'past the end shows the last page');
  const nextDisabled = await js("return document.querySelector('#txt-viewer .txt-pg-btn:last-child').disabled");
  assert.equal(nextDisabled, true);

  // A click in the contents goes straight to the chapter's page.
  await js("document.querySelectorAll('#toc-list .toc-item')[1].click()");
  const chapterPage = await js("return Number(document.querySelectorAll('#toc-list .toc-pg')[1].textContent)");
  assert.equal((await shownPage()).current, chapterPage);

  const hasKeys = await js("return typeof window.handleKey === 'function'");
  if (hasKeys) {
    await run.driver.findElement(By.css('body')).sendKeys('\uE014');
    assert.equal((await shownPage()).current, chapterPage + 1, 'ArrowRight turns the page');
  } else {
    t.diagnostic('the page key handler is not built yet; arrow keys not checked');
  }

  const progress = await js("return [document.getElementById('progress-bar').style.width, document.getElementById('stat-pct').textContent]");
  const pct = Math.round(((await shownPage()).current / opened.total) * 100);
  assert.deepEqual(progress, [`${pct}%`, `${pct}%`]);
});

test('zoom and fit-width change what a text page shows', { skip }, async () => {
  const before = await js("return [state.fontSize, getComputedStyle(document.querySelector('#txt-viewer .txt-page')).fontSize]");
  await js('zoomIn(); zoomIn();');
  const after = await js("return [state.fontSize, getComputedStyle(document.querySelector('#txt-viewer .txt-page')).fontSize, document.getElementById('fs-val').textContent]");
  assert.equal(after[0], before[0] + 2);
  assert.equal(after[1], `${before[0] + 2}px`);
  assert.equal(after[2], `${before[0] + 2}px`);
  await js('zoomOut(); zoomOut();');
  assert.equal(await js('return state.fontSize'), before[0]);
  await js('fitWidth()');
  assert.equal(await notice(), 'Use the Aa panel to adjust text size and width');
  assert.equal(await js("return document.getElementById('type-drawer').classList.contains('open')"), true);
  await js("document.getElementById('type-drawer').classList.remove('open')");
});

test('Middlemarch (LF, no mark) and Moby-Dick (mark, CR LF) open with their titles', { skip }, async () => {
  for (const book of ['middlemarch-pg145.txt', 'moby-dick-pg2701.txt']) {
    const expected = expectedTxt(`txt/${book}`);
    await openFile(fixture(`txt/${book}`));
    await waitForTextBook(book);
    const shown = await js("return [state.bookTitle, document.getElementById('book-title').textContent, state.totalPages]");
    assert.deepEqual(shown, [expected.title, expected.title, Math.ceil(expected.words / 600)], book);
    assert.doesNotMatch(shown[0], /[\r\uFEFF]/);
    assert.deepEqual(await tocTitles(), expected.chapters, book);
  }
});

test('the DOCX fixtures open with their headings as chapters', { skip }, async () => {
  const books = [
    'docx/pride-and-prejudice-pg1342-pandoc.docx',
    'docx/docx2python-example-headings-images-footnotes.docx',
    'docx/mammoth-tables.docx',
    'malformed/docx-renamed-textract-raw_text.doc',
  ];
  for (const relative of books) {
    const name = relative.split('/').pop();
    await openFile(fixture(relative));
    await waitForTextBook(name);
    const shown = await js(`
      const doc = new DOMParser().parseFromString(state._docxHtml || '', 'text/html');
      const headings = [...doc.querySelectorAll('h1, h2, h3')].map((h) => h.textContent.trim().slice(0, 80));
      return { fileType: state.fileType, headings, chapters: state.chapterTexts.map((c) => c.title),
        toc: [...document.querySelectorAll('#toc-list .toc-item')].map((i) => i.firstChild.textContent),
        elementsOnPage1: document.querySelectorAll('#txt-viewer .txt-page-body > *').length,
        total: state.totalPages, scripts: /<script|javascript:|\\son\\w+=/i.test(state._docxHtml || '') }`);
    assert.equal(shown.fileType, 'docx', name);
    assert.equal(shown.scripts, false, name);
    if (shown.headings.length >= 2) assert.deepEqual(shown.chapters, shown.headings, name);
    else assert.match(shown.chapters[0], /^Section 1$/, name);
    if (shown.chapters.length >= 2) assert.deepEqual(shown.toc, shown.chapters, name);
    assert.ok(shown.elementsOnPage1 >= 1 && shown.elementsOnPage1 <= 8, name);
    if (name.startsWith('pride')) assert.equal(shown.headings.length, 63, 'the title and 62 chapter headings');
    // The loader converts in workers and sanitises in runs: what it keeps is what converting and
    // sanitising the whole document on the page gives.
    const same = await run.driver.executeAsyncScript(
      `const [path, done] = arguments;
       (async () => {
         const arrayBuffer = new Uint8Array(await TavroNative.readFile(path)).buffer;
         const raw = await mammoth.extractRawText({ arrayBuffer });
         const converted = await mammoth.convertToHtml({ arrayBuffer });
         const html = DOMPurify.sanitize(converted.value, {
           FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed'],
           FORBID_ATTR: ['style', 'target', 'formaction'], SANITIZE_NAMED_PROPS: true });
         const elements = [...new DOMParser().parseFromString(html, 'text/html').body.children].map((e) => e.outerHTML);
         const pages = [];
         for (let i = 0; i < elements.length; i += 8) pages.push(elements.slice(i, i + 8).join(''));
         return { text: raw.value === state.fullText, html: html === state._docxHtml,
           pages: JSON.stringify(pages) === JSON.stringify(state.txtPages.map((p) => p.html)) };
       })().then(done, (e) => done({ error: String(e) }));`,
      fixture(relative),
    );
    assert.deepEqual(same, { text: true, html: true, pages: true }, name);
  }
});

test('a Strict OOXML document is read, and its four-letter text counts as empty', { skip }, async () => {
  await openFile(fixture('docx/mammoth-strict-format.docx'));
  await run.driver.wait(async () => (await notice()) === 'DOCX appears empty or unreadable', 30000, 'empty notice');
  const shown = await js("return [document.getElementById('drop-zone').classList.contains('hidden'), document.getElementById('loading').classList.contains('active')]");
  assert.deepEqual(shown, [true, false], 'the drop zone stays hidden and the overlay is gone');

  // The same Strict package holding a sentence opens as a book: its namespaces are read.
  const zip = await JSZip.loadAsync(readFileSync(fixture('docx/mammoth-strict-format.docx')));
  const body = await zip.file('word/document.xml').async('string');
  assert.match(body, /xmlns:w="http:\/\/purl\.oclc\.org\/ooxml\/wordprocessingml\/main"/);
  zip.file('word/document.xml', body.replace('<w:t>Test</w:t>', '<w:t>A strict document holds this whole sentence.</w:t>'));
  await openBytes(await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }), 'strict-sentence.docx');
  await run.driver.wait(
    () => js("return state.fileName === 'strict-sentence.docx' && state.fileType === 'docx' && (document.getElementById('txt-viewer').textContent || '').includes('A strict document holds this whole sentence.')"),
    60000,
    'the Strict document shown',
  );
  await clearSavePrompt(run.driver);
});

test('the legacy Word file is refused with its message, before the open book is closed', { skip }, async () => {
  const shownState = "return [document.getElementById('drop-zone').classList.contains('hidden'), document.getElementById('loading').classList.contains('active'), state.fileName]";
  const before = await js(shownState);
  await openFile(fixture('malformed/textract-raw_text-legacy-word97.doc'));
  await run.driver.wait(async () => (await notice()) === LEGACY_DOC_MESSAGE, 20000, 'legacy notice');
  assert.deepEqual(await js(shownState), [before[0], false, before[2]]);
});

// A small Word package with an external link, a script link and a link to a bookmark.
function docxWithLinks() {
  const links =
    `<Relationship Id="rIdWeb" Type="${R}/hyperlink" Target="https://example.org/tavro" TargetMode="External"/>` +
    `<Relationship Id="rIdJs" Type="${R}/hyperlink" Target="javascript:document.title='owned'" TargetMode="External"/>` +
    `<Relationship Id="rIdFile" Type="${R}/hyperlink" Target="file:///etc/hostname" TargetMode="External"/>`;
  return docxPackage(
    [
      wordPara(wordRun('Links in a document must not take the reader anywhere.')),
      wordPara(`<w:hyperlink r:id="rIdWeb">${wordRun('web link')}</w:hyperlink>`),
      wordPara(`<w:hyperlink r:id="rIdJs">${wordRun('script link')}</w:hyperlink>`),
      wordPara(`<w:hyperlink r:id="rIdFile">${wordRun('file link')}</w:hyperlink>`),
      wordPara(`<w:hyperlink w:anchor="closing_note">${wordRun('inner link')}</w:hyperlink>`),
      ...Array.from({ length: 30 }, (_, i) => wordPara(wordRun(`Filler paragraph ${i} of the test document.`))),
      wordPara(`<w:bookmarkStart w:id="0" w:name="closing_note"/>${wordRun('The target paragraph.')}<w:bookmarkEnd w:id="0"/>`),
    ],
    links,
  );
}

test('a link in a DOCX does not navigate the window', { skip }, async () => {
  await openBytes(await docxWithLinks(), 'links.docx');
  await waitForTextBook('links.docx');
  await js(`window.__opened = []; window.__location = location.href; document.title = 'Tavro';
    TavroNative.openUrl = (url) => { window.__opened.push(url); return Promise.resolve(); };`);
  const hrefs = await js("return [...document.querySelectorAll('#txt-viewer a')].map((a) => a.getAttribute('href'))");
  assert.ok(!hrefs.some((h) => /^javascript:/i.test(h ?? '')), `no script address survives: ${hrefs}`);
  for (const label of ['web link', 'script link', 'file link', 'inner link']) {
    const link = await run.driver.findElement(By.xpath(`//div[@id='txt-viewer']//a[contains(., '${label}')] | //div[@id='txt-viewer']//*[contains(text(), '${label}')]`));
    await link.click();
    // What the click started (a page turn, an address handed on) has happened by the next frames.
    await paintedFrames(run.driver);
  }
  // The inner link's page turn is the last thing the clicks start.
  await run.driver.wait(() => js('return state.currentPage === 5'), 60000).catch(() => {});
  const after = await js('return { href: location.href, same: location.href === window.__location, title: document.title, opened: window.__opened, page: state.currentPage }');
  assert.equal(after.same, true, `still on ${after.href}`);
  assert.equal(after.title, 'Tavro', 'no script ran');
  assert.deepEqual(after.opened, ['https://example.org/tavro']);
  assert.equal(after.page, 5, 'the inner link showed the page of its bookmark');
});

test('the position of a library book is kept, 3 s after the last turn, across a restart', async (t) => {
  const profile = makeProfile();
  t.after(() => profile.remove());
  const text = Array.from({ length: 3000 }, (_, i) => `word${i}`).join(' ');
  const readRecord = (session, id) =>
    session.driver.executeAsyncScript('const [id, done] = arguments; libGet(id).then((r) => done(r && r.lastPage), (e) => done(String(e)));', id);
  const ready = async (session) => {
    await session.waitForPage();
    await waitForStart(session.driver, 'return typeof window.loadFile === "function" && typeof window.libGet === "function" && !!window.TavroNative', 'the page is ready');
    await session.driver.executeAsyncScript('const done = arguments[0]; TavroNative.preloadSettings.then(() => done());');
    await waitForStartupSteps(session.driver);
  };

  const first = await startProgram({ profile });
  let id;
  try {
    await ready(first);
    const previous = run;
    run = first;
    try {
      await openBytes(Buffer.from(text), 'position.txt');
      await run.driver.wait(() => js('return state.fileName === "position.txt" && state.txtPages.length === 5 && !!document.querySelector("#txt-viewer .txt-page")'), 30000);
      await js("confirmSave('local')");
      await run.driver.wait(() => js('return !!state._libId'), 20000, 'saved to the library');
      id = await js('return state._libId');
      // Read the record until the position arrives. Every read answered within 3 s of the turns
      // (timed from before they were asked for, so the turns came later) must not have it yet.
      const turnedBefore = Date.now();
      await js('goToPage(2); goToPage(3); goToPage(4);');
      const early = [];
      let page = null;
      for (const end = Date.now() + 60000; page !== 4 && Date.now() < end; ) {
        page = await readRecord(first, id);
        if (Date.now() - turnedBefore < 3000) early.push(page);
        if (page !== 4) await paintedFrames(run.driver);
      }
      assert.ok(early.every((p) => p !== 4), `not written before 3 s have passed: ${JSON.stringify(early)}`);
      assert.equal(page, 4);
    } finally {
      run = previous;
    }
  } finally {
    await first.quit();
  }

  const second = await startProgram({ profile });
  try {
    await ready(second);
    assert.equal(await readRecord(second, id), 4);
  } finally {
    await second.quit();
  }
});
