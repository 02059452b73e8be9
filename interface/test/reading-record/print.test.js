// Printing: the text PDF read back with the PDF engine (built-in Times for WinAnsi text, the embedded
// serif otherwise, "?" for what no font covers), its page layout, the font choice, and the routes.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as mupdf from 'mupdf';
import { jsPDF } from 'jspdf';
import { installPage, removePage } from '../shell/support/page.js';
import { state } from '../../app/shell/state.js';
import { _buildTextPdfBytes } from '../../app/reading-record/text-pdf.js';
import { fitsWinAnsi, replaceUncovered } from '../../app/reading-record/pdf-fonts.js';
import { printBook, _printViaOS, PRINT_OPENED } from '../../app/reading-record/print.js';
import { SYSTEM_FONT_DIR } from '../../build-tools/bundled-fonts.js';

const fontDir = process.env.TAVRO_FONT_DIR || SYSTEM_FONT_DIR;
let fontLoads = 0;
const loadFonts = async () => {
  fontLoads += 1;
  const read = (name) => readFileSync(join(fontDir, name)).toString('binary');
  return { normal: read('DejaVuSerif.ttf'), bold: read('DejaVuSerif-Bold.ttf') };
};

function pdfPages(bytes) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    const pages = [];
    for (let i = 0; i < doc.countPages(); i += 1) {
      const page = doc.loadPage(i);
      const text = page.toStructuredText();
      pages.push(text.asText());
      text.destroy();
      page.destroy();
    }
    return pages;
  } finally {
    doc.destroy();
  }
}

const pdfSource = (bytes) => Buffer.from(bytes).toString('latin1');

test('WinAnsi text keeps built-in Times; other text embeds the serif; uncovered characters become "?" alone', async () => {
  fontLoads = 0;
  const latin = await _buildTextPdfBytes('“Don’t” — café', 'Plain “quoted” text — naïve €5.', { jsPDF, loadFonts });
  assert.equal(fontLoads, 0, 'no font is fetched for WinAnsi text');
  assert.doesNotMatch(pdfSource(latin), /FontFile2/);
  const [latinPage] = pdfPages(latin);
  assert.match(latinPage, /“Don’t” — café/);
  assert.match(latinPage, /Plain “quoted” text — naïve €5\./);

  const other = await _buildTextPdfBytes('Ωμέγα → Ж', 'Ωμέγα → Ж and “Don’t” — café, 中 left.', { jsPDF, loadFonts });
  assert.equal(fontLoads, 1);
  assert.match(pdfSource(other), /FontFile2/);
  const [otherPage] = pdfPages(other);
  assert.match(otherPage, /^Ωμέγα → Ж$/m);
  assert.match(otherPage, /Ωμέγα → Ж and “Don’t” — café, \? left\./);
});

test('the layout: 44 body lines on the first page after a one-line title, 46 on the next, paragraphs kept', async () => {
  const words = Array.from({ length: 2000 }, (_, i) => `w${i}`).join(' ');
  const pages = pdfPages(await _buildTextPdfBytes('Title', words, { jsPDF, loadFonts }));
  const lines = (page) => page.split('\n').filter((line) => line.trim());
  assert.equal(lines(pages[0]).length, 1 + 44);
  assert.equal(lines(pages[1]).length, 46);
  assert.ok(pages.join(' ').includes('w1999'));

  const paragraphs = pdfPages(await _buildTextPdfBytes('T', 'one\r\ntwo\n\n\nthree', { jsPDF, loadFonts }))[0];
  assert.deepEqual(lines(paragraphs), ['T', 'one two', 'three']);
});

test('font choice and replacement rules', () => {
  for (const [text, fits] of [['“Don’t” — café €…', true], ['Ωμέγα', false], ['→', false], ['書', false], ['ŠšŽžŸ', true], ['Łódź', false], ['\ufeffplain', true]]) {
    assert.equal(fitsWinAnsi(text), fits, text);
  }
  const covers = (code) => code < 0x80;
  assert.equal(replaceUncovered('a😀b\u00adc\u3000d', covers), 'a?bc d');
});

let invoked;
let notices;
beforeEach(() => {
  installPage({ markup: true });
  invoked = [];
  notices = [];
  const notif = document.getElementById('notif');
  new window.MutationObserver(() => notices.push(notif.textContent)).observe(notif, { childList: true, characterData: true, subtree: true });
  globalThis.TavroNative = {
    invoke: async (command, args) => {
      invoked.push({ command, args });
      if (globalThis.__refuse?.[command]) throw globalThis.__refuse[command];
      return null;
    },
  };
  Object.assign(state, { fileName: 'book.pdf', bookTitle: 'Book', fileType: 'pdf', currentAB: new Uint8Array([37, 80, 68, 70]), fullText: '', _libId: null });
});
afterEach(() => {
  delete globalThis.TavroNative;
  delete globalThis.__refuse;
  Object.assign(state, { fileName: '', bookTitle: '', fileType: null, currentAB: null, _libId: null });
  removePage();
});

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

test('PDF routes: the stored book file, else the bytes in memory, else a notice', async () => {
  state._libId = 'lib_pdf';
  await _printViaOS('Book', { readRecord: async (id) => ({ id, _nativeFs: true }) });
  assert.deepEqual(invoked, [{ command: 'print_open_stored', args: { id: 'lib_pdf', name: 'Book' } }]);

  invoked = [];
  globalThis.__refuse = { print_open_stored: 'No such file or directory (os error 2)' };
  await _printViaOS('Book', { readRecord: async (id) => ({ id, _nativeFs: true }) });
  assert.deepEqual(invoked.map((c) => c.command), ['print_open_stored', 'print_open'], 'a failed stored route falls back silently');
  assert.equal(invoked[1].args.name, 'Book');
  assert.ok(invoked[1].args.bytes instanceof Uint8Array, 'the bytes go as bytes, not as a list of numbers');
  assert.deepEqual(Array.from(invoked[1].args.bytes), [37, 80, 68, 70]);

  invoked = [];
  await _printViaOS('Book', { readRecord: async (id) => ({ id, _nativeFs: false }) });
  assert.deepEqual(invoked.map((c) => c.command), ['print_open'], 'location-only records print their bytes');

  invoked = [];
  state.currentAB = null;
  await _printViaOS('Book', { readRecord: async () => null });
  await settle();
  assert.deepEqual(invoked, []);
  assert.equal(document.getElementById('notif').textContent, 'Re-open the book once, then print');
});

test('text routes and printBook’s notices', async (t) => {
  globalThis.jspdf = { jsPDF };
  t.after(() => delete globalThis.jspdf);
  Object.assign(state, { fileType: 'txt', fileName: 'my_notes.txt', bookTitle: '', fullText: '   \n ' });
  await printBook();
  await settle();
  assert.equal(document.getElementById('notif').textContent, 'Nothing to print yet — let the book finish loading');

  state.fullText = 'Call me Ishmael.';
  await printBook();
  await settle();
  assert.equal(invoked.length, 1);
  assert.equal(invoked[0].args.name, 'My Notes', 'the cleaned file name when the book has no title');
  assert.match(pdfPages(new Uint8Array(invoked[0].args.bytes))[0], /Call me Ishmael\./);
  assert.ok(notices.includes('Preparing print…'));
  assert.equal(document.getElementById('notif').textContent, PRINT_OPENED);

  globalThis.__refuse = { print_open: 'Permission denied (os error 13) at /tmp/Tavro/x.pdf' };
  await printBook();
  await settle();
  assert.equal(document.getElementById('notif').textContent, 'Print failed: Permission denied (os error 13) at [path]');

  state.fileName = '';
  await printBook();
  await settle();
  assert.equal(document.getElementById('notif').textContent, 'Open a book first');
});
