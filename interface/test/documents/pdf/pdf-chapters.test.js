import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as mupdf from 'mupdf';
import {
  pagesPerChapter,
  createPdfTextCollector,
  extractPdfPageTexts,
  pageContentsEntries,
  outlineContentsEntries,
  pdfContents,
} from '../../../app/documents/pdf/pdf-chapters.js';
import { openGeneratedPdf, readPageText, generatedPageText } from '../support/generated-pdf.js';

const FIXTURES = '/work/shared/fixtures/pdf';
const noPause = async () => {};

// Expected chapter titles and contents pages of generated books of several lengths.
const bookCases = [
  {
    pages: 5,
    perChapter: 1,
    titles: ['Pages 1–1', 'Pages 2–2', 'Pages 3–3', 'Pages 4–4', 'Pages 5–5'],
    contentsPages: [1, 2, 3, 4, 5],
  },
  {
    pages: 25,
    perChapter: 2,
    titles: [...Array.from({ length: 12 }, (_, k) => `Pages ${2 * k + 1}–${2 * k + 2}`), 'Pages 25–25'],
    contentsPages: [1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25],
  },
  {
    pages: 30,
    perChapter: 3,
    titles: Array.from({ length: 10 }, (_, k) => `Pages ${3 * k + 1}–${3 * k + 3}`),
    contentsPages: Array.from({ length: 15 }, (_, k) => 2 * k + 1),
  },
  {
    pages: 109,
    perChapter: 10,
    titles: [...Array.from({ length: 10 }, (_, k) => `Pages ${10 * k + 1}–${10 * k + 10}`), 'Pages 101–109'],
    contentsPages: Array.from({ length: 13 }, (_, k) => 9 * k + 1),
  },
];

for (const { pages, perChapter, titles, contentsPages } of bookCases) {
  test(`a generated ${pages}-page PDF: text, offsets, chapters and page contents`, async () => {
    const doc = openGeneratedPdf(pages);
    try {
      assert.equal(pagesPerChapter(pages), perChapter);
      const result = await extractPdfPageTexts(doc.countPages(), (i) => readPageText(doc, i), { pause: noPause });

      assert.equal(result.pdfPageOffsets.length, pages);
      for (let page = 1; page <= pages; page += 1) {
        const start = result.pdfPageOffsets[page - 1];
        assert.ok(result.fullText.startsWith(generatedPageText(page), start), `page ${page} text at its offset`);
      }
      assert.ok(result.fullText.endsWith('\n'));

      assert.deepEqual(result.chapterTexts.map((c) => c.title), titles);
      for (const chapter of result.chapterTexts) {
        assert.ok(chapter.text.length <= perChapter * 800);
        assert.deepEqual(Object.keys(chapter).sort(), ['text', 'title'], 'no pos and no href');
      }
      // The last chapter's text is the tail of the whole text.
      assert.ok(result.fullText.endsWith(result.chapterTexts.at(-1).text));

      assert.equal(doc.loadOutline(), null);
      const contents = pdfContents(doc.loadOutline(), pages);
      assert.equal(contents.kind, 'pages');
      assert.deepEqual(contents.entries.map((e) => e.page), contentsPages);
      assert.equal(contents.entries[0].label, 'Page 1');
    } finally {
      doc.destroy();
    }
  });
}

test('chapter texts are tails of everything extracted so far, at most P × 800 characters', () => {
  const collector = createPdfTextCollector(20); // two pages per chapter
  const pageText = (ch) => ch.repeat(999);
  for (const ch of 'abcd') collector.addPage(pageText(ch));
  const { chapterTexts, fullText } = collector.result();
  assert.equal(chapterTexts.length, 2);
  assert.equal(chapterTexts[0].text.length, 1600);
  // The chapter of pages 3–4 is the last 1,600 characters: part of page 3 and all of page 4.
  assert.equal(chapterTexts[1].text, fullText.slice(-1600));
  assert.ok(chapterTexts[1].text.startsWith('c'));
  assert.ok(chapterTexts[1].text.endsWith('d\n'));
});

test('each chapter text is the last P × 800 characters of the text up to its last page, whatever the page lengths', () => {
  // 40 pages, four a chapter: a tail of 3,200 characters.
  for (const [label, pageLength] of [
    ['pages far shorter than a tail', (i) => 7 + (i % 5)],
    ['pages about a tail long', (i) => 3000 + 150 * (i % 4)],
    ['pages longer than a tail, some empty or unreadable', (i) => (i % 6 === 2 ? 0 : 5000 + i)],
  ]) {
    const collector = createPdfTextCollector(40);
    const ends = [];
    for (let i = 0; i < 40; i += 1) {
      const length = pageLength(i);
      collector.addPage(i % 9 === 4 ? null : String.fromCharCode(97 + (i % 26)).repeat(length));
      if ((i + 1) % 4 === 0) ends.push(i + 1);
    }
    const { fullText, chapterTexts, pdfPageOffsets } = collector.result();
    assert.equal(chapterTexts.length, ends.length, label);
    chapterTexts.forEach(({ text }, k) => {
      const upTo = ends[k] < 40 ? pdfPageOffsets[ends[k]] : fullText.length;
      assert.equal(text, fullText.slice(Math.max(0, upTo - 3200), upTo), `${label}: chapter ${k + 1}`);
    });
  }
});

test('a page whose text fails adds nothing and shares its offset with the next page', async () => {
  const errors = [];
  const result = await extractPdfPageTexts(
    4,
    (i) => {
      if (i === 1) throw new Error('broken content stream');
      return `p${i + 1}`;
    },
    { pause: noPause, onPageError: (page, err) => errors.push([page, err.message]) },
  );
  assert.equal(result.fullText, 'p1\np3\np4\n');
  assert.deepEqual(result.pdfPageOffsets, [0, 3, 3, 6]);
  assert.deepEqual(errors, [[2, 'broken content stream']]);
});

test('extraction yields every tenth page and stops when its open is superseded', async () => {
  let pauses = 0;
  let current = true;
  const read = [];
  const result = await extractPdfPageTexts(
    35,
    (i) => {
      read.push(i);
      return 'x';
    },
    {
      pause: async () => {
        pauses += 1;
        if (pauses === 2) current = false;
      },
      stillCurrent: () => current,
    },
  );
  assert.equal(result, null);
  assert.equal(read.length, 20, 'no page is read after the open lost its turn');

  let fullRunPauses = 0;
  await extractPdfPageTexts(35, () => 'x', { pause: async () => void (fullRunPauses += 1) });
  assert.equal(fullRunPauses, 3);
});

test('outline rows keep reading order, nesting classes and 1-based clickable pages', () => {
  const outline = [
    { title: 'Preface', page: 0 },
    {
      title: 'Part One',
      page: 2,
      down: [
        { title: 'Chapter 1', page: 3, down: [{ title: 'Section 1.1', page: 4, down: [{ title: 'Deep', page: 5 }] }] },
        { title: '', page: 6 },
      ],
    },
    { title: 'Unresolved link' },
    { title: 'Bad page', page: -1 },
  ];
  assert.deepEqual(outlineContentsEntries(outline), [
    { title: 'Preface', level: 0, className: 'toc-item', page: 1 },
    { title: 'Part One', level: 0, className: 'toc-item', page: 3 },
    { title: 'Chapter 1', level: 1, className: 'toc-item lvl2', page: 4 },
    { title: 'Section 1.1', level: 2, className: 'toc-item lvl3', page: 5 },
    { title: 'Deep', level: 3, className: 'toc-item lvl3', page: 6 },
    { title: '—', level: 1, className: 'toc-item lvl2', page: 7 },
    { title: 'Unresolved link', level: 0, className: 'toc-item', page: null },
    { title: 'Bad page', level: 0, className: 'toc-item', page: null },
  ]);
  assert.equal(pdfContents(outline, 9).kind, 'outline');
  assert.equal(pdfContents([], 9).kind, 'pages', 'an empty outline falls back to pages');
});

test('page contents of very short books list every page', () => {
  assert.deepEqual(pageContentsEntries(1), [{ label: 'Page 1', page: 1 }]);
  assert.deepEqual(pageContentsEntries(0), []);
  assert.equal(pageContentsEntries(12).length, 12);
  assert.equal(pageContentsEntries(24).length, 12);
});

test('the outline of a real PDF becomes contents rows', (t) => {
  const file = path.join(FIXTURES, 'pypdf-pdflatex-outline.pdf');
  if (!fs.existsSync(file)) {
    t.skip(`sample documents not found in ${FIXTURES}`);
    return;
  }
  const doc = mupdf.Document.openDocument(fs.readFileSync(file), 'application/pdf');
  try {
    const outline = doc.loadOutline();
    const contents = pdfContents(outline, doc.countPages());
    assert.equal(contents.kind, 'outline');
    assert.equal(contents.entries[0].title, outline[0].title);
    for (const entry of contents.entries) {
      if (entry.page !== null) assert.ok(entry.page >= 1 && entry.page <= doc.countPages(), entry.title);
    }
  } finally {
    doc.destroy();
  }
});
