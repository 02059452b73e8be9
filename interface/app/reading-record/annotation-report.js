// The highlights and depth report: headline counts, the share of each highlight colour, the
// annotated books ranked by engagement with a depth rating, bar and two sample highlights, and a
// cloud of the most used tags. Covers every book's annotations; needs no open book.
import { state } from '../shell/state.js';
import { getHlLabels, getCurrentBookKey, STORAGE_KEYS } from '../annotations/records.js';
import {
  storedList,
  annotationFigures,
  colourShares,
  tallyBooks,
  rankBooks,
  colourLine,
  countLine,
  sampleQuote,
  sampleNote,
  highlightRgb,
  topTags,
  REPORT_HL_RGB,
} from './annotation-report-data.js';
import { PALETTE, MARGIN, PAGE_W, tint, pdfSection, pdfBar, pdfChip, pdfNewPage, pdfFigureBoxes, runReport } from './report-layout.js';

const TEXTS = Object.freeze({
  categories: 'Annotation categories',
  depthHeading: 'Reading depth by book',
  depthNote: 'Books ranked by annotation engagement (highlights + notes + bookmarks)',
  noBooks: 'No book-specific annotations found yet.',
  tagsHeading: 'Your annotation tags',
});
const TITLE_LIMIT = 55;

function prepare(records, deps) {
  const s = deps.state ?? state;
  const storage = deps.storage ?? globalThis.localStorage;
  const highlights = storedList(storage, STORAGE_KEYS.highlights, s.highlights);
  const bookmarks = storedList(storage, STORAGE_KEYS.bookmarks, s.bookmarks);
  if (!highlights.length && !bookmarks.length) return null;
  const labels = deps.labels ?? getHlLabels(deps.storage);
  const tallies = tallyBooks(records, highlights, bookmarks, {
    openKey: getCurrentBookKey(s),
    openTitle: s.bookTitle || s.fileName || '',
  });
  const books = rankBooks(tallies).map((book) => ({
    ...book,
    title: Array.from(book.title).slice(0, TITLE_LIMIT).join(''),
    counts: countLine(book),
    colours: colourLine(book.highlights, labels),
    // Every highlight of the book is listed, in list order, each with its note.
    samples: book.highlights.map((h) => ({ color: h.color, quote: sampleQuote(h.text), note: sampleNote(h.note) })),
  }));
  return {
    figures: annotationFigures(highlights, bookmarks),
    shares: colourShares(highlights, labels),
    books,
    tags: topTags(highlights),
  };
}

function texts(content) {
  return [
    ...Object.values(TEXTS),
    ...content.figures.map((f) => f.label.toUpperCase()),
    ...content.shares.map((c) => c.label),
    ...content.books.flatMap((b) => [b.title, b.counts, b.colours, b.rating.label, ...b.samples.flatMap((x) => [x.quote, x.note])]),
    ...content.tags.map(({ tag, count }) => `#${tag} ×${count}`),
  ];
}

function drawCategories(doc, yRef, shares) {
  yRef.y = pdfSection(doc, TEXTS.categories, yRef.y);
  const y = yRef.y;
  shares.forEach((share, i) => {
    const x = MARGIN + i * 45.5;
    doc.setFillColor(REPORT_HL_RGB[share.color]);
    doc.roundedRect(x, y, 42.5, 3, 1.5);
    doc.setFont('bold');
    doc.setFontSize(8);
    doc.setTextColor(PALETTE.ink);
    doc.text(share.label, x, y + 7.5);
    doc.setFont('normal');
    doc.setFontSize(7);
    doc.setTextColor(PALETTE.faint);
    doc.text(`${share.count} · ${share.percent}%`, x, y + 12);
  });
  yRef.y += 18;
}

function drawSample(doc, yRef, sample) {
  pdfNewPage(doc, yRef, MARGIN);
  const y = yRef.y;
  doc.setFillColor(highlightRgb(sample.color));
  doc.rect(MARGIN, y, 1.5, 8);
  doc.setFont('italic');
  doc.setFontSize(7.5);
  doc.setTextColor(PALETTE.quote);
  const lines = doc.splitTextToSize(sample.quote, PAGE_W - 2 * MARGIN - 6).slice(0, 2);
  doc.text(lines, 18, y + 4.5);
  if (sample.note) {
    doc.setFont('normal');
    doc.setFontSize(7);
    doc.setTextColor(PALETTE.faint);
    doc.text(sample.note, 18, y + 4.5 + lines.length * 3.5);
    yRef.y += lines.length * 3.5 + 7;
  } else {
    yRef.y += lines.length * 3.5 + 5;
  }
}

function drawBook(doc, yRef, book) {
  pdfNewPage(doc, yRef, MARGIN);
  const y = yRef.y;
  doc.setFont('bold');
  doc.setFontSize(10);
  doc.setTextColor(PALETTE.ink);
  doc.text(book.title, MARGIN, y + 4);
  doc.setFillColor(tint(book.rating.colour));
  doc.roundedRect(168, y - 1, 28, 7, 2);
  doc.setFontSize(7);
  doc.setTextColor(book.rating.colour);
  doc.text(book.rating.label, 182, y + 4, { align: 'center' });
  doc.setFont('normal');
  doc.setTextColor(PALETTE.faint);
  doc.text(book.counts, MARGIN, y + 9);
  if (book.highlights.length) doc.text(book.colours, MARGIN, y + 13);
  pdfBar(doc, MARGIN, y + 15, PAGE_W - 28 - 30, 2.5, book.depth, book.rating.colour);
  yRef.y += 20;
  for (const sample of book.samples) drawSample(doc, yRef, sample);
  doc.setDrawColor(PALETTE.rule);
  doc.setLineWidth(0.2);
  doc.line(MARGIN, yRef.y, PAGE_W - MARGIN, yRef.y);
  yRef.y += 5;
}

function drawBooks(doc, yRef, books) {
  pdfNewPage(doc, yRef, MARGIN);
  yRef.y = pdfSection(doc, TEXTS.depthHeading, yRef.y);
  doc.setFontSize(7);
  doc.setTextColor(PALETTE.faint);
  doc.text(TEXTS.depthNote, MARGIN, yRef.y);
  yRef.y += 5;
  if (!books.length) {
    doc.setFontSize(9);
    doc.text(TEXTS.noBooks, MARGIN, yRef.y + 6);
    yRef.y += 14;
    return;
  }
  for (const book of books) drawBook(doc, yRef, book);
}

function drawTags(doc, yRef, tags) {
  pdfNewPage(doc, yRef, MARGIN);
  if (!tags.length) return;
  yRef.y = pdfSection(doc, TEXTS.tagsHeading, yRef.y);
  let x = MARGIN;
  let row = yRef.y;
  doc.setFont('normal');
  for (const { tag, count } of tags) {
    doc.setFontSize(7);
    if (x + doc.getTextWidth(`#${tag}`) + 14 > PAGE_W - MARGIN) {
      x = MARGIN;
      row += 8;
      // A row that would run off the page starts the next one.
      const rowRef = { y: row };
      pdfNewPage(doc, rowRef, MARGIN);
      row = rowRef.y;
    }
    x += pdfChip(doc, x, row + 3.5, `#${tag} ×${count}`) + 2;
  }
  yRef.y = row + 12;
}

export const ANNOTATION_REPORT = Object.freeze({
  title: 'Highlights & Depth Report',
  fileName: 'tavro-annotation-report.pdf',
  startNotice: 'Generating annotation report…',
  emptyNotice: 'No highlights or bookmarks yet — start annotating to generate this report',
  successNotice: 'Annotation report downloaded ✓',
  subtitle: () => 'Your annotation patterns and reading engagement',
  prepare,
  texts,
  draw(doc, content) {
    const yRef = { y: pdfFigureBoxes(doc, content.figures) };
    drawCategories(doc, yRef, content.shares);
    drawBooks(doc, yRef, content.books);
    drawTags(doc, yRef, content.tags);
  },
});

/** Writes the highlights and depth report and offers it as a download. */
export function generateAnnotationReport(deps = {}) {
  return runReport(ANNOTATION_REPORT, deps);
}
