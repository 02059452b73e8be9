// The reading progress report: headline figures, the reader's themes across the library weighted by
// how far each book was read, one row per book with its progress, and the reading sessions per book
// and per day. Needs no open book.
import { displaySettings } from '../shell/state.js';
import { fullTextCopies } from '../search/full-text-copies.js';
import { tokenize, lemmatize, extractThemes } from '../analysis/index.js';
import { normalCoverMode } from '../library-view/cover-mode.js';
import { gatherSessions } from './session-list.js';
import {
  readingFigures,
  THEME_TEXT_LIMIT,
  librarySubtitle,
  scoreLibraryThemes,
  bookRows,
  themeColour,
  sessionTotals,
  chartDays,
  sessionSummary,
  durationText,
} from './reading-report-data.js';
import { PALETTE, MARGIN, PAGE_W, CONTENT_W, pdfSection, pdfBar, pdfNewPage, pdfFigureBoxes, runReport } from './report-layout.js';

const TEXTS = Object.freeze({
  themesHeading: 'Your top reading themes (from book content)',
  themesNote: 'Scored by keyword frequency across all books with stored text  ·  weighted by reading progress',
  noText: 'No book text stored yet — open books and read to build your theme profile.',
  noThemes: 'No strong themes detected in stored book text.',
  booksHeading: 'Book by book',
  sessionsHeading: 'Reading sessions',
  noSessions: 'No reading sessions recorded yet — they are kept as you read.',
  perDay: 'Minutes read per day',
  perBook: 'Time per book',
});

const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

// The stored texts of the books, as much of each as the theme profile reads; a copy that cannot
// be read leaves its book out of the profile.
async function readBookTexts(records, copies) {
  const texts = new Map();
  for (const record of records) {
    try {
      texts.set(record.id, await copies.readPrefix(record.id, THEME_TEXT_LIMIT));
    } catch (err) {
      console.warn('a book text could not be read for the report:', err);
    }
  }
  return texts;
}

async function prepare(records, deps) {
  if (!records.length) return null;
  const storage = deps.storage;
  const bookTexts = await readBookTexts(records, deps.fullTexts ?? fullTextCopies);
  const readText = (id) => bookTexts.get(id) ?? '';
  const themes = scoreLibraryThemes(records, readText, deps.engine ?? { tokenize, lemmatize, extractThemes });
  const sessions = sessionTotals(deps.sessions ?? gatherSessions(storage ?? globalThis.localStorage), records);
  return {
    records,
    figures: readingFigures(records),
    themes,
    books: bookRows(records),
    sessions,
    days: chartDays(sessions.perDay),
    coverMode: normalCoverMode(deps.coverMode ?? displaySettings.coverMode),
  };
}

function texts(content) {
  return [
    ...Object.values(TEXTS),
    ...content.figures.flatMap((f) => [f.label.toUpperCase(), f.value]),
    ...content.themes.themes.flatMap((t) => [t.theme, t.words.join(' · ')]),
    ...content.books.flatMap((b) => [b.title, b.detail]),
    ...content.sessions.perBook.map((b) => b.title),
    sessionSummary(content.sessions),
  ];
}

function drawThemes(doc, yRef, { themes, analysed }) {
  yRef.y = pdfSection(doc, TEXTS.themesHeading, yRef.y);
  doc.setFontSize(7);
  doc.setTextColor(PALETTE.faint);
  doc.text(TEXTS.themesNote, MARGIN, yRef.y);
  yRef.y += 6;
  if (!themes.length) {
    doc.setFontSize(9);
    doc.setTextColor(PALETTE.faint);
    doc.text(analysed ? TEXTS.noThemes : TEXTS.noText, MARGIN, yRef.y + 5);
    yRef.y += 14;
    return;
  }
  doc.setFontSize(7);
  doc.setTextColor(PALETTE.faint);
  doc.text(`Based on ${plural(analysed, 'book')} with stored text`, MARGIN, yRef.y - 3);
  const scale = themes[0].total || 1;
  const columnW = (CONTENT_W - 8) / 2;
  themes.forEach((theme, i) => {
    const column = i % 2;
    if (column === 0) pdfNewPage(doc, yRef, MARGIN);
    const tx = column === 0 ? MARGIN : MARGIN + columnW + 8;
    const ty = yRef.y;
    const colour = themeColour(theme.theme);
    doc.setFont('bold');
    doc.setFontSize(8);
    doc.setTextColor(colour);
    doc.text(String(i + 1).padStart(2, '0'), tx, ty + 4.5);
    doc.setFontSize(8.5);
    doc.setTextColor(PALETTE.ink);
    doc.text(theme.theme, tx + 9, ty + 4.5);
    doc.setFont('normal');
    doc.setFontSize(6.5);
    doc.setTextColor(PALETTE.faint);
    doc.text(plural(theme.books, 'book'), tx + 85, ty + 4.5, { align: 'right' });
    pdfBar(doc, tx + 9, ty + 6.5, 74, 2, theme.total / scale, colour);
    doc.setFont('italic');
    doc.setFontSize(6);
    doc.setTextColor(PALETTE.faint);
    doc.text(theme.words.join(' · '), tx + 9, ty + 10.5);
    if (column === 1 || i === themes.length - 1) yRef.y += 14;
  });
  yRef.y += 6;
}

function drawCover(doc, row, y, coverMode) {
  if (row.record.cover && coverMode === 'real') {
    try {
      doc.addImage(row.record.cover, 'JPEG', MARGIN, y, 10, 14);
    } catch (err) {
      console.warn('a cover could not be drawn in the report:', err);
    }
    return;
  }
  doc.setFillColor(row.colour);
  doc.roundedRect(MARGIN, y, 10, 14, 1);
}

function drawBooks(doc, yRef, books, coverMode) {
  pdfNewPage(doc, yRef, MARGIN);
  yRef.y = pdfSection(doc, TEXTS.booksHeading, yRef.y);
  for (const row of books) {
    pdfNewPage(doc, yRef, MARGIN);
    const y = yRef.y;
    drawCover(doc, row, y, coverMode);
    doc.setFont('bold');
    doc.setFontSize(10);
    doc.setTextColor(PALETTE.ink);
    const [firstLine = ''] = doc.splitTextToSize(row.title, PAGE_W - 27 - MARGIN - 40);
    doc.text(firstLine, 27, y + 5);
    doc.setFont('normal');
    doc.setFontSize(7);
    doc.setTextColor(PALETTE.faint);
    doc.text(row.detail, 27, y + 9.5);
    pdfBar(doc, 27, y + 12, PAGE_W - 27 - MARGIN - 20, 2.5, row.progress);
    doc.setFont('bold');
    doc.setFontSize(7);
    doc.setTextColor(PALETTE.gold);
    doc.text(`${Math.round(row.progress * 100)}%`, 178, y + 14);
    yRef.y += 18;
  }
}

function shortDay(ms) {
  return new Date(ms).toLocaleDateString('en-AU', { day: 'numeric', month: 'short' });
}

// A column chart of the minutes of each charted day, with the day under each column; kept whole on
// one page.
function drawDayChart(doc, yRef, days) {
  const chartH = 24;
  pdfNewPage(doc, yRef, MARGIN);
  if (yRef.y + chartH + 14 > 287) {
    doc.addPage();
    yRef.y = MARGIN;
  }
  doc.setFont('bold');
  doc.setFontSize(7);
  doc.setTextColor(PALETTE.faint);
  doc.text(TEXTS.perDay, MARGIN, yRef.y);
  const top = yRef.y + 4;
  const base = top + chartH;
  const pitch = CONTENT_W / days.length;
  const most = Math.max(1, ...days.map((d) => d.minutes));
  doc.setDrawColor(PALETTE.rule);
  doc.setLineWidth(0.3);
  doc.line(MARGIN, base, PAGE_W - MARGIN, base);
  days.forEach((day, i) => {
    const x = MARGIN + i * pitch;
    const barW = Math.min(8, pitch - 2);
    const cx = x + pitch / 2;
    if (day.sessions > 0) {
      const h = Math.max(0.8, (day.minutes / most) * (chartH - 5));
      doc.setFillColor(PALETTE.gold);
      doc.rect(cx - barW / 2, base - h, barW, h);
      doc.setFont('bold');
      doc.setFontSize(6);
      doc.setTextColor(PALETTE.ink);
      doc.text(String(day.minutes), cx, base - h - 1, { align: 'center' });
    }
    doc.setFont('normal');
    doc.setFontSize(5.5);
    doc.setTextColor(PALETTE.faint);
    doc.text(shortDay(day.date), cx, base + 3.5, { align: 'center' });
  });
  yRef.y = base + 10;
}

function drawSessions(doc, yRef, sessions, days) {
  yRef.y += 4;
  pdfNewPage(doc, yRef, MARGIN);
  yRef.y = pdfSection(doc, TEXTS.sessionsHeading, yRef.y);
  if (!sessions.sessions) {
    doc.setFontSize(9);
    doc.setTextColor(PALETTE.faint);
    doc.text(TEXTS.noSessions, MARGIN, yRef.y + 5);
    yRef.y += 14;
    return;
  }
  doc.setFont('bold');
  doc.setFontSize(9);
  doc.setTextColor(PALETTE.ink);
  doc.text(sessionSummary(sessions), MARGIN, yRef.y + 1);
  yRef.y += 9;
  drawDayChart(doc, yRef, days);
  pdfNewPage(doc, yRef, MARGIN);
  doc.setFont('bold');
  doc.setFontSize(7);
  doc.setTextColor(PALETTE.faint);
  doc.text(TEXTS.perBook, MARGIN, yRef.y);
  yRef.y += 3;
  const most = Math.max(1, ...sessions.perBook.map((b) => b.minutes));
  for (const book of sessions.perBook) {
    pdfNewPage(doc, yRef, MARGIN);
    const y = yRef.y;
    doc.setFont('bold');
    doc.setFontSize(8.5);
    doc.setTextColor(PALETTE.ink);
    const [title = ''] = doc.splitTextToSize(book.title, 110);
    doc.text(title, MARGIN, y + 4.5);
    doc.setFont('normal');
    doc.setFontSize(7);
    doc.setTextColor(PALETTE.faint);
    const detail = `${plural(book.sessions, 'session')}  ·  ${durationText(book.minutes)}  ·  ${plural(book.pages, 'page')}`;
    doc.text(detail, PAGE_W - MARGIN, y + 4.5, { align: 'right' });
    pdfBar(doc, MARGIN, y + 6.5, CONTENT_W, 2, book.minutes / most, PALETTE.teal);
    yRef.y += 12;
  }
}

export const READING_REPORT = Object.freeze({
  title: 'Reading Progress Report',
  fileName: 'tavro-reading-report.pdf',
  startNotice: 'Generating reading report…',
  emptyNotice: 'No books in library yet',
  successNotice: 'Reading report downloaded ✓',
  subtitle: (content) => librarySubtitle(content.records),
  prepare,
  texts,
  draw(doc, content) {
    const yRef = { y: pdfFigureBoxes(doc, content.figures) };
    drawThemes(doc, yRef, content.themes);
    drawBooks(doc, yRef, content.books, content.coverMode);
    drawSessions(doc, yRef, content.sessions, content.days);
  },
});

/** Writes the reading progress report and offers it as a download. */
export function generateReadingReport(deps = {}) {
  return runReport(READING_REPORT, deps);
}
