// The two PDF reports: the shared layout's rules (tint, page break, bars, footer), the figures of the
// reading report (progress, reading time, themes, book rows, sessions per book and per day), those
// of the depth report (matching, ranking, ratings, tags), and whole reports read back with the PDF
// engine, in Helvetica for WinAnsi text and in the embedded serif for Greek and "→".
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as mupdf from 'mupdf';
import { jsPDF } from 'jspdf';
import { installPage, removePage, memoryStorage } from '../shell/support/page.js';
import { SYSTEM_FONT_DIR } from '../../build-tools/bundled-fonts.js';
import { tint, pdfNewPage, pdfBar, pdfChip, PALETTE, buildReportPdf, runReport } from '../../app/reading-record/report-layout.js';
import {
  readingFigures,
  librarySubtitle,
  scoreLibraryThemes,
  bookRows,
  blockColour,
  BLOCK_COLOURS,
  sessionTotals,
  chartDays,
  dayKey,
} from '../../app/reading-record/reading-report-data.js';
import { tallyBooks, rankBooks, depthRating, topTags, sampleQuote, sampleNote, colourLine, countLine, storedList } from '../../app/reading-record/annotation-report-data.js';
import { READING_REPORT } from '../../app/reading-record/reading-report.js';
import { ANNOTATION_REPORT } from '../../app/reading-record/annotation-report.js';
import { bookId } from '../../app/library/identity.js';

const fontDir = process.env.TAVRO_FONT_DIR || SYSTEM_FONT_DIR;
const loadFonts = async () => {
  const read = (name) => readFileSync(join(fontDir, name)).toString('binary');
  return { normal: read('DejaVuSerif.ttf'), bold: read('DejaVuSerif-Bold.ttf') };
};

function pdfText(bytes) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    const pages = [];
    for (let i = 0; i < doc.countPages(); i += 1) {
      const page = doc.loadPage(i);
      pages.push(page.toStructuredText().asText());
      page.destroy();
    }
    return pages;
  } finally {
    doc.destroy();
  }
}
const pdfSource = (bytes) => Buffer.from(bytes).toString('latin1');

// A stand-in document that records the filled shapes it is asked for.
function recordingDoc() {
  const shapes = [];
  return {
    shapes,
    pages: 1,
    setFillColor(rgb) {
      this.fill = rgb;
    },
    roundedRect(x, y, w, h, r) {
      shapes.push({ x, y, w, h, r, fill: this.fill });
    },
    addPage() {
      this.pages += 1;
    },
  };
}

test('layout: tints never pass 255, the page break happens past 270, bars show any positive value as a dot', () => {
  assert.deepEqual(tint(PALETTE.gold), [255, 255, 237], 'gold’s red channel (263) is clamped');
  assert.deepEqual(tint(PALETTE.teal), [241, 254, 252]);
  assert.deepEqual(tint([155, 152, 146]), [255, 255, 255]);

  const doc = recordingDoc();
  const at270 = { y: 270 };
  pdfNewPage(doc, at270, 14);
  assert.deepEqual([at270.y, doc.pages], [270, 1]);
  const at271 = { y: 271 };
  pdfNewPage(doc, at271, 14);
  assert.deepEqual([at271.y, doc.pages], [14, 2]);
  const defaultMargin = { y: 280 };
  pdfNewPage(doc, defaultMargin);
  assert.equal(defaultMargin.y, 20);

  pdfBar(doc, 10, 20, 100, 3, 0);
  assert.equal(doc.shapes.length, 1, 'a value of 0 draws the track only');
  assert.deepEqual(doc.shapes[0], { x: 10, y: 20, w: 100, h: 3, r: 1.5, fill: PALETTE.rule });
  pdfBar(doc, 10, 20, 100, 3, 0.001, PALETTE.teal);
  assert.deepEqual(doc.shapes.slice(-1)[0], { x: 10, y: 20, w: 3, h: 3, r: 1.5, fill: PALETTE.teal });
  pdfBar(doc, 10, 20, 100, 3, 0.5);
  assert.equal(doc.shapes.at(-1).w, 50);
});

test('reading figures: progress capped at 100 %, 0 pages count as one, reading time rounded to minutes or hours', () => {
  const cases = [
    // records → [books, started, avg, time]
    [[{ lastPage: 1, totalPages: 0, wordCount: 14750 }], ['1', '0', '100%', '59m']],
    [[{ lastPage: 30, totalPages: 10, wordCount: 22500 }, { lastPage: 0, totalPages: 10 }], ['2', '1', '50%', '2h']],
    [[{ lastPage: 2, totalPages: 8 }, { lastPage: 4, totalPages: 8 }, { lastPage: 1, totalPages: 8, wordCount: 'x' }], ['3', '2', '29%', '0m']],
  ];
  for (const [records, values] of cases) assert.deepEqual(readingFigures(records).map((f) => f.value), values);
  assert.deepEqual(readingFigures([]).map((f) => f.label), ['Books in library', 'Started reading', 'Avg progress', 'Est. reading time']);
  assert.equal(librarySubtitle([{}]), '1 book in your library');
  assert.equal(librarySubtitle([{}, {}]), '2 books in your library');
});

test('book rows: newest opened first, a stable colour block per record, an empty middle without a word count', () => {
  const rows = bookRows(
    [
      { id: 'a', name: 'a.pdf', title: 'Alpha', fileType: 'pdf', lastOpened: 0 },
      { id: 'b', name: 'b.txt', fileType: 'txt', wordCount: 1234, lastOpened: Date.UTC(2026, 2, 5, 12) },
      { id: 'c', title: 'Gamma', fileType: 'epub', lastOpened: 0 },
    ],
    'en-AU',
  );
  assert.deepEqual(rows.map((r) => r.title), ['b.txt', 'Alpha', 'Gamma']);
  assert.equal(rows[0].detail, 'TXT  ·  1,234 words  ·  Last read 5 Mar 2026');
  assert.equal(rows[1].detail, 'PDF  ·    ·  Not opened');
  assert.deepEqual(blockColour({ id: 'a' }), blockColour({ id: 'a', name: 'other' }));
  assert.ok(BLOCK_COLOURS.includes(blockColour({ name: 'only a name' })));
  assert.deepEqual(blockColour({}), BLOCK_COLOURS[0]);
});

test('themes across the library: weighted by progress; short texts, unread books and failing books are left out', () => {
  const texts = { a: 'a'.repeat(300), b: 'b'.repeat(300), c: 'short', d: 'd'.repeat(300), e: 'e'.repeat(300) };
  const engine = {
    tokenize: (text) => {
      if (text.startsWith('e')) throw new Error('bad text');
      return [text[0]];
    },
    lemmatize: (token) => token,
    extractThemes: ([token]) =>
      token === 'a'
        ? [{ theme: 'Love & Desire', score: 10, words: [{ word: 'love', count: 6 }, { word: 'heart', count: 4 }] }]
        : [{ theme: 'Love & Desire', score: 4, words: [{ word: 'heart', count: 3 }, { word: 'kiss', count: 1 }] }, { theme: 'War & Conflict', score: 8, words: [{ word: 'war', count: 8 }] }],
  };
  const records = [
    { id: 'a', lastPage: 5, totalPages: 10 },
    { id: 'b', lastPage: 10, totalPages: 10 },
    { id: 'c', lastPage: 10, totalPages: 10 },
    { id: 'd', lastPage: 1, totalPages: 100 },
    { id: 'e', lastPage: 10, totalPages: 10 },
    { id: 'f', lastPage: 10, totalPages: 10 },
  ];
  const { themes, analysed } = scoreLibraryThemes(records, (id) => texts[id], engine);
  assert.equal(analysed, 2);
  assert.deepEqual(
    themes.map((t) => [t.theme, t.total, t.books, t.words]),
    [
      ['Love & Desire', 9, 2, ['heart', 'love', 'kiss']],
      ['War & Conflict', 8, 1, ['war']],
    ],
  );
  assert.deepEqual(scoreLibraryThemes(records, () => null, engine), { themes: [], analysed: 0 });
});

test('sessions summed per book and per local day, and the charted days up to the newest reading day', () => {
  const at = (day, hour) => new Date(2026, 2, day, hour).getTime();
  const sessions = [
    { bookKey: 'lib-1', date: at(5, 21), duration: 30, pages: 12, bookTitle: 'Old title' },
    { bookKey: 'lib-1', date: at(5, 8), duration: 15, pages: 4 },
    { bookKey: 'notes.txt', date: at(3, 10), duration: 70, pages: 0, bookTitle: 'Notes' },
    { bookKey: 'lost-key', date: at(1, 10), duration: 5, pages: 2, bookTitle: 'Gone book' },
    { bookKey: 'lib-1', date: at(1, 11), duration: 0, pages: 1 },
  ];
  const records = [{ id: 'lib-1', name: 'pp.txt', title: 'Pride and Prejudice' }, { id: 'lib-2', name: 'notes.txt', title: 'My Notes' }];
  const totals = sessionTotals(sessions, records);
  assert.deepEqual([totals.sessions, totals.minutes, totals.pages], [5, 120, 19]);
  assert.deepEqual(
    totals.perBook.map((b) => [b.title, b.sessions, b.minutes, b.pages]),
    [
      ['My Notes', 1, 70, 0],
      ['Pride and Prejudice', 3, 45, 17],
      ['Gone book', 1, 5, 2],
    ],
  );
  assert.deepEqual(
    totals.perDay.map((d) => [d.day, d.sessions, d.minutes, d.pages]),
    [
      ['2026-03-05', 2, 45, 16],
      ['2026-03-03', 1, 70, 0],
      ['2026-03-01', 2, 5, 3],
    ],
  );
  const days = chartDays(totals.perDay, 7);
  assert.deepEqual(days.map((d) => [d.day, d.minutes]), [
    ['2026-02-27', 0],
    ['2026-02-28', 0],
    ['2026-03-01', 5],
    ['2026-03-02', 0],
    ['2026-03-03', 70],
    ['2026-03-04', 0],
    ['2026-03-05', 45],
  ]);
  assert.equal(dayKey(at(5, 23)), '2026-03-05');
  assert.deepEqual(chartDays([]), []);
});

test('a book block counts one of a kind in the singular and more in the plural', () => {
  const cases = [
    [{ highlights: [1], bookmarks: [], notes: 1, tags: new Set(['a']) }, '1 highlight  ·  0 bookmarks  ·  1 note  ·  1 unique tag'],
    [{ highlights: [1, 2, 3, 4], bookmarks: [1], notes: 2, tags: new Set(['a', 'b']) }, '4 highlights  ·  1 bookmark  ·  2 notes  ·  2 unique tags'],
  ];
  for (const [book, line] of cases) assert.equal(countLine(book), line);
});

test('depth ranking: engagement orders the books, depth follows the score, ratings are strict thresholds', () => {
  const records = [
    { id: 'lib-notes', name: 'notes.pdf', size: 10, title: 'Five notes', contentHash: 'hash-notes' },
    { id: 'lib-marks', name: 'marks.pdf', size: 20, title: 'Twenty bookmarks' },
  ];
  const highlights = Array.from({ length: 5 }, (_, i) => ({ bookKey: i % 2 ? 'hash-notes' : 'lib-notes', color: 'teal', text: `n${i}`, note: 'why?', tags: ['q'] }));
  highlights.push({ bookKey: '', text: 'keyless', color: 'yellow' }, { bookKey: 'elsewhere', text: 'stray', color: 'yellow' });
  const bookmarks = Array.from({ length: 20 }, () => ({ bookKey: bookId('marks.pdf', 20) }));
  const ranked = rankBooks(tallyBooks(records, highlights, bookmarks));
  assert.deepEqual(
    ranked.map((b) => [b.title, b.engagement, b.score, b.depth, b.rating.label]),
    [
      ['Five notes', 25, 5, 0.25, 'Light touch'],
      ['Twenty bookmarks', 20, 20, 1, 'Deep dive'],
    ],
  );
  assert.equal(depthRating(0.7).label, 'Engaged');
  assert.equal(depthRating(0.71).label, 'Deep dive');
  assert.equal(depthRating(0.35).label, 'Light touch');
  assert.equal(depthRating(0.36).label, 'Engaged');

  // The open book outside the library is ranked under its own title, after the library's books.
  const open = tallyBooks(records, [{ bookKey: 'fp-open', color: 'rose', text: 'x' }], [{ bookKey: 'lib-marks' }], { openKey: 'fp-open', openTitle: 'Open book' });
  assert.deepEqual(open.map((t) => t.title), ['Twenty bookmarks', 'Open book']);

  const labels = { yellow: 'Key idea', teal: 'Proof', rose: 'Question', blue: 'Vocab' };
  assert.equal(colourLine([{ color: 'rose' }, { color: 'teal' }, { color: 'rose' }, { color: 'green' }], labels), '2 Question · 1 Proof · 1 green');
  assert.equal(sampleQuote('a'.repeat(121)), `"${'a'.repeat(120)}…"`);
  assert.equal(sampleQuote('two\nlines'), '"two lines"');
  assert.equal(sampleNote('  '), '');
  assert.equal(sampleNote('see p. 4'), '→ see p. 4');

  const many = Array.from({ length: 35 }, (_, i) => ({ tags: [`t${i}`, ...(i < 3 ? ['common'] : [])] }));
  const tags = topTags(many);
  assert.equal(tags.length, 30);
  assert.deepEqual(tags.slice(0, 3), [{ tag: 'common', count: 3 }, { tag: 't0', count: 1 }, { tag: 't1', count: 1 }]);

  assert.deepEqual(storedList(memoryStorage({ k: 'not json' }), 'k', ['memory']), ['memory']);
  assert.deepEqual(storedList(memoryStorage({ k: '[1]' }), 'k', ['memory']), [1]);
  assert.deepEqual(storedList(memoryStorage(), 'k', ['memory']), ['memory']);
});

// ── Whole reports ───────────────────────────────────────────────────────────────────────────────

beforeEach(() => installPage());
afterEach(() => removePage());

const LIBRARY = [
  { id: 'lib-pp', name: 'pride.txt', title: 'Pride and Prejudice', fileType: 'txt', wordCount: 122000, lastPage: 40, totalPages: 80, lastOpened: Date.now() - 3600e3 },
  { id: 'lib-od', name: 'odyssey.epub', title: 'Ὀδύσσεια', fileType: 'epub', wordCount: 3000, lastPage: 10, totalPages: 10, lastOpened: Date.now() - 7200e3 },
];
const SESSIONS = [
  { bookKey: 'lib-pp', date: Date.now() - 3600e3, duration: 42, pages: 17, startPage: 23, endPage: 40 },
  { bookKey: 'lib-od', date: Date.now() - 7200e3, duration: 18, pages: 9, startPage: 1, endPage: 10 },
];
const noState = { highlights: [], bookmarks: [], fileName: '', bookTitle: '' };
// No book has a stored text copy in these tests.
const fullTexts = { readPrefix: async () => '' };

test('the reading report read back: titles, figures, sessions and the Greek title in the embedded serif', async () => {
  const bytes = await buildReportPdf(READING_REPORT, LIBRARY, { jsPDF, loadFonts, fullTexts, storage: memoryStorage(), sessions: SESSIONS, coverMode: 'art' });
  assert.match(pdfSource(bytes), /FontFile2/);
  const [page, ...more] = pdfText(bytes);
  assert.equal(more.length, 0);
  for (const text of [
    'Reading Progress Report',
    '2 books in your library',
    '75%',
    'AVG PROGRESS',
    '8h',
    'No book text stored yet — open books and read to build your theme profile.',
    'Pride and Prejudice',
    'Ὀδύσσεια',
    'TXT  ·  122,000 words  ·  Last read',
    '2 sessions  ·  1h 0m read  ·  26 pages turned',
    '1 session  ·  42 min  ·  17 pages',
    'Page 1 of 1  ·  Generated by Tavro Reader',
  ]) {
    assert.ok(page.includes(text), `missing ${JSON.stringify(text)} in:\n${page}`);
  }
});

test('the depth report read back: Helvetica when all fits WinAnsi; the serif for "→" and Greek; a long report has numbered pages', async () => {
  const latin = { highlights: [{ bookKey: 'lib-pp', color: 'yellow', text: 'A truth universally acknowledged', note: '', tags: ['irony'] }], bookmarks: [] };
  const storage = memoryStorage({ tavro_highlights: JSON.stringify(latin.highlights) });
  const plain = await buildReportPdf(ANNOTATION_REPORT, LIBRARY, { jsPDF, loadFonts, storage, state: noState });
  assert.doesNotMatch(pdfSource(plain), /FontFile2/);
  assert.match(pdfSource(plain), /Helvetica/);
  const [plainPage] = pdfText(plain);
  for (const text of ['Highlights & Depth Report', 'Pride and Prejudice', 'Deep dive', '"A truth universally acknowledged"', '#irony ×1', 'Page 1 of 1']) {
    assert.ok(plainPage.includes(text), `missing ${JSON.stringify(text)} in:\n${plainPage}`);
  }

  const many = Array.from({ length: 40 }, (_, i) => ({ bookKey: i % 2 ? 'lib-od' : 'lib-pp', color: 'teal', text: `Passage ${i}`, note: i === 1 ? 'ἀρετή — see → later' : '', tags: [] }));
  const books = Array.from({ length: 12 }, (_, i) => ({ id: `b${i}`, name: `b${i}.txt`, title: `Book ${i}` }));
  const moreHighlights = books.map((b) => ({ bookKey: b.id, color: 'blue', text: `About ${b.title}`, note: 'note' }));
  const rich = await buildReportPdf(ANNOTATION_REPORT, [...LIBRARY, ...books], {
    jsPDF,
    loadFonts,
    storage: memoryStorage({ tavro_highlights: JSON.stringify([...many, ...moreHighlights]), tavro_bookmarks: '[]' }),
    state: noState,
  });
  assert.match(pdfSource(rich), /FontFile2/);
  const pages = pdfText(rich);
  assert.ok(pages.length >= 2, 'the blocks run onto a second page');
  const all = pages.join('\n');
  assert.ok(all.includes('→ ἀρετή — see → later'), all);
  assert.ok(all.includes('Ὀδύσσεια'));
  pages.forEach((text, i) => assert.ok(text.includes(`Page ${i + 1} of ${pages.length}  ·  Generated by Tavro Reader`)));
  assert.ok(!pages[1].includes('TAVRO READER'), 'later pages have no header');
});

test('the report frame: nothing to report, success and failure end in their notices; only success offers a file', async () => {
  const notice = () => globalThis.document.getElementById('notif').textContent;
  const saved = [];
  const save = (blob, name, type) => saved.push({ name, type });
  assert.equal(await runReport(READING_REPORT, { jsPDF, loadFonts, readLibrary: async () => [], save }), false);
  assert.equal(notice(), 'No books in library yet');
  assert.equal(await runReport(ANNOTATION_REPORT, { jsPDF, loadFonts, readLibrary: async () => LIBRARY, storage: memoryStorage(), state: noState, save }), false);
  assert.equal(notice(), 'No highlights or bookmarks yet — start annotating to generate this report');

  assert.equal(await runReport(READING_REPORT, { jsPDF, loadFonts, fullTexts, readLibrary: async () => LIBRARY, storage: memoryStorage(), sessions: [], save }), true);
  assert.deepEqual(saved, [{ name: 'tavro-reading-report.pdf', type: 'application/pdf' }]);
  assert.equal(notice(), 'Reading report downloaded ✓');

  const original = console.error;
  console.error = () => {};
  try {
    assert.equal(await runReport(READING_REPORT, { readLibrary: () => Promise.reject('disk I/O error at /home/me/tavro.db'), save }), false);
  } finally {
    console.error = original;
  }
  assert.equal(notice(), 'Report error: disk I/O error at [path]');
  assert.equal(saved.length, 1);
});

test('chips advance by the label’s width and 8', () => {
  const pdf = new jsPDF({ unit: 'mm', format: 'a4' });
  const doc = {
    setFontSize: (s) => pdf.setFontSize(s),
    getTextWidth: (t) => pdf.getTextWidth(t),
    setFillColor() {},
    roundedRect() {},
    setTextColor() {},
    text() {},
  };
  pdf.setFontSize(7);
  assert.equal(pdfChip(doc, 14, 20, '#tag ×3'), pdf.getTextWidth('#tag ×3') + 8);
});
