// The Word loader on the real page markup with a stand-in converter. The sanitiser here only
// marks what it was given: happy-dom's parser trips DOMPurify up, so the real sanitiser is
// exercised in the real window (e2e/text.test.js).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { installReaderPage, removeReaderPage } from '../../reader/support-page.js';
import { state, createInitialState } from '../../../app/shell/state.js';
import { loadDOCX, sanitizeBookMarkup, headingTexts, DOCX_EMPTY_MESSAGE } from '../../../app/documents/docx/docx-loader.js';
import { initTextView } from '../../../app/reader/text-view.js';
import { LEGACY_DOC_MESSAGE, NOT_DOCX_MESSAGE } from '../../../app/documents/docx/docx-signature.js';

const ZIP = [0x50, 0x4b, 0x03, 0x04, 0, 0];
const byId = (id) => document.getElementById(id);
const sanitised = [];
const purifier = {
  isSupported: true,
  sanitize(html, options) {
    sanitised.push(options);
    return html.replace(/ href="javascript:[^"]*"/g, '');
  },
};

before(() => {
  installReaderPage();
  initTextView();
});
after(() => removeReaderPage());

function fakeMammoth({ text, html, htmlFails = false }) {
  return {
    extractRawText: async ({ arrayBuffer }) => {
      assert.ok(arrayBuffer instanceof ArrayBuffer);
      return { value: text };
    },
    convertToHtml: async () => {
      if (htmlFails) throw new Error('broken styles');
      return { value: html };
    },
  };
}

async function open(bytes, mammoth) {
  Object.assign(state, createInitialState(), { fileType: 'docx', fileName: 'doc.docx' });
  byId('drop-zone').classList.add('hidden');
  byId('notif').textContent = '';
  await loadDOCX(Uint8Array.from(bytes), { libraries: async () => ({ mammoth, DOMPurify: purifier }) });
}

test('markup is kept only as the sanitiser returns it, and never without one', () => {
  sanitised.length = 0;
  assert.equal(sanitizeBookMarkup('<p><a href="javascript:x()">a</a></p>', purifier), '<p><a>a</a></p>');
  assert.deepEqual(sanitised[0].FORBID_TAGS.slice(0, 2), ['style', 'form'], 'book markup brings no style sheets or forms');
  assert.ok(sanitised[0].FORBID_ATTR.includes('style'));
  const cases = [undefined, {}, { isSupported: false, sanitize: (html) => html }];
  for (const missing of cases) assert.equal(sanitizeBookMarkup('<p>x</p>', missing), null);
});

test('headings h1 to h3 in document order', () => {
  assert.deepEqual(headingTexts('<h2> One </h2><p>x</p><h4>no</h4><div><h1>Two</h1></div><h3>Three</h3>'), [' One ', 'Two', 'Three']);
  assert.deepEqual(headingTexts(null), []);
});

test('files that are not DOCX packages are refused with the drop zone back', async (t) => {
  const cases = [
    ['an older Word file', [0xd0, 0xcf, 0x11, 0xe0, 1, 2], LEGACY_DOC_MESSAGE],
    ['anything else', [0x25, 0x50, 0x44, 0x46], NOT_DOCX_MESSAGE],
    ['too short to carry a signature', [0x50, 0x4b], NOT_DOCX_MESSAGE],
  ];
  for (const [name, bytes, message] of cases) {
    await open(bytes, fakeMammoth({ text: 'never read' }));
    assert.equal(byId('notif').textContent, message, name);
    assert.equal(byId('drop-zone').classList.contains('hidden'), false, name);
    assert.equal(state.fullText, '', name);
  }
});

test('a DOCX with almost no text is reported and the drop zone stays hidden', async () => {
  await open(ZIP, fakeMammoth({ text: '  short  ', html: '<p>short</p>' }));
  assert.equal(byId('notif').textContent, DOCX_EMPTY_MESSAGE);
  assert.equal(byId('drop-zone').classList.contains('hidden'), true);
});

test('two headings give two chapters of half the text; pages hold 8 elements', async () => {
  const paragraphs = Array.from({ length: 15 }, (_, i) => `<p>Paragraph ${i}</p>`).join('');
  const html = `<h2>First</h2>${paragraphs}<h2>Second</h2><p><a href="javascript:alert(1)">bad</a></p>`;
  await open(ZIP, fakeMammoth({ text: 'x'.repeat(101), html }));
  assert.deepEqual(state.chapterTexts.map((c) => [c.title, c.text.length, 'pos' in c]), [
    ['First', 50, false],
    ['Second', 50, false],
  ]);
  assert.equal(state.totalPages, 3);
  assert.equal(state._docxHtml.includes('javascript:'), false);
  assert.equal(byId('txt-viewer').querySelectorAll('.txt-page-body > *').length, 8);
  assert.deepEqual([...byId('toc-list').querySelectorAll('.toc-title')].map((e) => e.textContent), ['First', 'Second']);
});

test('without markup the book shows as plain pages in 3,000-word sections', async () => {
  const text = Array.from({ length: 3500 }, (_, i) => `word${i}`).join(' ');
  await open(ZIP, fakeMammoth({ text, htmlFails: true }));
  assert.equal(state._docxHtml, null);
  assert.deepEqual(state.chapterTexts.map((c) => c.title), ['Section 1', 'Section 2']);
  assert.equal(state.totalPages, 6);
  assert.equal(byId('txt-viewer').querySelector('.txt-page-body p').textContent.split(' ').length, 600);
  assert.equal(byId('notif').textContent, '', 'a failed conversion is not an error');
});
