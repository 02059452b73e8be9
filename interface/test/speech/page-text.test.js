// Which text is read for the current view: a PDF page without its header and footer bands (with a
// real engine document), the text viewer's page without its navigation and styles, an EPUB
// section, and the full-text words as the fallback.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import * as mupdf from 'mupdf';
import { setUpSpeech } from './support.js';
import { ttsGetPageText, getPdfPageText, fullTextWords } from '../../app/speech/page-text.js';

let page;
afterEach(() => page?.close());

// A 400-point-high page: the bands are y < 28 and y > 372 from the top (PDF y grows upward).
function pdfWithLines(pages) {
  const builder = new mupdf.PDFDocument();
  const helvetica = new mupdf.Font('Helvetica');
  const resources = builder.addObject({ Font: { F1: builder.addSimpleFont(helvetica) } });
  for (const lines of pages) {
    const contents = lines.map(([y, text]) => `BT /F1 10 Tf 20 ${y} Td (${text}) Tj ET`).join('\n');
    builder.insertPage(-1, builder.addPage([0, 0, 300, 400], 0, resources, contents));
  }
  const saved = builder.saveToBuffer();
  const bytes = saved.asUint8Array().slice();
  saved.destroy();
  helvetica.destroy();
  builder.destroy();
  return mupdf.Document.openDocument(bytes, 'application/pdf');
}

test('a PDF page is read without its header and footer bands and without lines under 3 characters', () => {
  const doc = pdfWithLines([
    [
      [385, 'Journal of Running Heads'],
      [300, 'The body of the page is read aloud.'],
      [250, 'ab'],
      [240, 'abc'],
      [10, '12'],
    ],
    [
      [385, 'Running Head Only'],
      [8, 'Page 2'],
    ],
  ]);
  try {
    assert.equal(getPdfPageText(1, doc), 'The body of the page is read aloud. abc');
    assert.equal(getPdfPageText(2, doc), '');
    page = setUpSpeech({ reader: { fileType: 'pdf', pdfDoc: doc, currentPage: 2, fullText: 'one two three four five six seven' } });
    // Only a header and a page number: the full-text words are read instead.
    assert.equal(ttsGetPageText(), '');
    page.reader.fullText = Array.from({ length: 1300 }, (_, i) => `w${i}`).join(' ');
    page.reader.currentPage = 1;
    assert.equal(ttsGetPageText(), 'The body of the page is read aloud. abc');
    page.reader.currentPage = 2;
    assert.equal(ttsGetPageText(), Array.from({ length: 700 }, (_, i) => `w${i + 600}`).join(' '));
    assert.equal(getPdfPageText(9, doc), '', 'a page that does not exist');
    assert.ok(page.warnings.some((w) => w.startsWith('getPdfPageText failed:')));
  } finally {
    doc.destroy();
  }
  assert.equal(getPdfPageText(1, null), '');
});

test('full-text words: 1,200 from (page − 1) × 600, empty past the end', () => {
  const text = Array.from({ length: 3000 }, (_, i) => `w${i}`).join('\n ');
  const words = fullTextWords(text, 3).split(' ');
  assert.deepEqual([words.length, words[0], words.at(-1)], [1200, 'w1200', 'w2399']);
  assert.equal(fullTextWords(text, 10), '');
});

test('the text viewer page is read without its navigation row and style rules, blocks kept apart', () => {
  page = setUpSpeech({ reader: { fullText: 'the whole book text, long enough to count' } });
  page.showTextPage(
    '<div class="txt-page"><style>#txt-viewer p{margin:0}</style><div class="txt-page-body"><h2>CHAPTER I</h2>' +
      '<p>It is a truth<br>universally acknowledged.</p></div><nav class="txt-pg-nav"><button>← Previous</button><span>Page 1 of 3</span></nav></div>',
  );
  assert.equal(ttsGetPageText(), 'CHAPTER I It is a truth universally acknowledged.');
  // A page of 20 characters or fewer falls through to the full text.
  page.showTextPage('<p>Too short here.</p>');
  assert.equal(ttsGetPageText(), 'the whole book text, long enough to count');
  page.byId('txt-viewer').style.display = 'none';
  page.reader.fullText = '';
  assert.equal(ttsGetPageText(), '');
});

test('the EPUB section shown comes first', () => {
  page = setUpSpeech({ reader: { fullText: 'fallback words that are long enough here' } });
  const frame = page.document.createElement('iframe');
  page.byId('epub-container').append(frame);
  // The section's own document, as the EPUB view gives each frame.
  const section = new page.window.DOMParser().parseFromString('<p>The whole current section of the book.</p>', 'text/html');
  Object.defineProperty(frame, 'contentDocument', { value: section });
  assert.equal(ttsGetPageText(), 'The whole current section of the book.');
});
