// A file refused for what it holds leaves the book that was open as it was: picked in the real
// open dialog with a book open at its second page, an EPUB without its container (or naming a
// package document it lacks), a Word file of a few characters and a Markdown book nested too
// deeply to convert are refused with their notice,
// and the open book stays on screen, at its page, with no drop zone and no save offer for the
// refused file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import JSZip from 'jszip';
import { openInPage, clearSavePrompt, RECORD_NOTICES } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { openThroughChooser } from './native-chooser.js';
import { docxPackage, wordPara, wordRun } from './docx-builder.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-refusals-'));
const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

async function writeZip(name, entries) {
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip', { compression: 'STORE' });
  for (const [path, body] of Object.entries(entries)) zip.file(path, body);
  const path = join(work, name);
  writeFileSync(path, await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }));
  return path;
}

const PACKAGE = `<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">urn:uuid:1</dc:identifier><dc:title>Lost</dc:title><dc:language>en</dc:language></metadata>
<manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>`;
const SECTION = '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>A</title></head><body><p>Some words of a section.</p></body></html>';
const CONTAINER = (path) =>
  `<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="${path}" media-type="application/oebps-package+xml"/></rootfiles></container>`;

// The open book: four pages of plain text.
function writeOpenBook() {
  const path = join(work, 'open-book.txt');
  const words = Array.from({ length: 2200 }, (_, i) => `word${i % 97}`).join(' ');
  writeFileSync(path, `The Open Book\n\n${words}\n`);
  return path;
}

const OPEN_BOOK_STATE = `return {
  file: state.fileName,
  current: state.currentFile?.name ?? null,
  offered: state._pendingLibrarySave?.file?.name ?? null,
  title: document.getElementById('book-title').textContent,
  page: state.currentPage,
  box: document.getElementById('page-input').value,
  text: (document.querySelector('#txt-viewer .txt-page-body')?.textContent ?? '').includes('word'),
  dropZone: !document.getElementById('drop-zone').classList.contains('hidden'),
  loading: document.getElementById('loading').classList.contains('active'),
  savePrompt: !!document.getElementById('save-prompt')?.classList.contains('open'),
};`;

test('a file refused for what it holds leaves the open book as it was', async () => {
  const refused = [
    // [what, path, notice]
    ['an EPUB without META-INF/container.xml', await writeZip('no-container.epub', { 'OEBPS/content.opf': PACKAGE, 'OEBPS/a.xhtml': SECTION }), 'EPUB error: the archive has no META-INF/container.xml'],
    ['an EPUB whose package document is missing', await writeZip('no-package.epub', { 'META-INF/container.xml': CONTAINER('OEBPS/content.opf'), 'OEBPS/a.xhtml': SECTION }), 'EPUB error: the package document named in container.xml is missing'],
    ['a Word file of three characters', join(work, 'three-characters.docx'), 'DOCX appears empty or unreadable'],
    ['a Markdown book nested too deeply to convert', join(work, 'deep-brackets.md'), 'Markdown error: the text nests brackets or quotes too deeply to convert (more than 100 levels)'],
  ];
  writeFileSync(refused[2][1], await docxPackage([wordPara(wordRun('Hi.'))]));
  writeFileSync(refused[3][1], `# Deep\n\n${'['.repeat(150)}x\n`);

  const book = writeOpenBook();
  await openInPage(run.driver, book);
  await run.driver.wait(() => js("return state.fileName === 'open-book.txt' && state.totalPages >= 3 && !document.getElementById('loading').classList.contains('active') && state.currentPage === 1"), 120000, 'the open book shown');
  await clearSavePrompt(run.driver);
  await js('document.activeElement?.blur?.()');
  await run.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  await run.driver.wait(() => js('return state.currentPage === 2'), 30000, 'the second page shown');
  const before = await js(OPEN_BOOK_STATE);
  assert.deepEqual([before.file, before.page, before.text, before.dropZone, before.savePrompt], ['open-book.txt', 2, true, false, false]);
  await js(RECORD_NOTICES);

  for (const [what, path, notice] of refused) {
    await js('window.__notices = []');
    await openThroughChooser(run.driver, path);
    await run.driver.wait(() => js('return window.__notices.includes(arguments[0])', notice), 120000, `${what}: "${notice}"`);
    await run.driver.wait(() => js("return !document.getElementById('loading').classList.contains('active')"), 30000, `${what}: the overlay gone`);
    assert.deepEqual(await js(OPEN_BOOK_STATE), before, `${what}: the open book is as it was`);
  }
});
