// What the reading strip shows, as plain values: the labels of its three sections with their cuts
// and tooltips, the page a chapter tab goes to, and which chapter tab the current position marks.
// Lengths count UTF-16 code units, like the rest of the page's text limits.

import { cleanFileName } from '../shell/text.js';

export const MAX_CHAPTER_TABS = 24;
export const MAX_LIBRARY_TABS = 8;

/** Longest label shown whole, and how much of a longer one is kept before the ellipsis. */
export const LABEL_CUTS = Object.freeze({
  book: Object.freeze({ max: 22, keep: 20 }),
  chapter: Object.freeze({ max: 18, keep: 16 }),
  library: Object.freeze({ max: 16, keep: 14 }),
});

// The gap in "Ch. 3" is a narrow no-break space, so the number never wraps away from its label.
const NARROW_NBSP = '\u202F';

export function cutLabel(text, { max, keep }) {
  const value = String(text ?? '');
  return value.length > max ? `${value.slice(0, keep)}…` : value;
}

function given(text) {
  return typeof text === 'string' && text.trim() !== '' ? text.trim() : '';
}

/** The open book's tab: its title, else the cleaned file name; the tooltip title, else the name. */
export function bookTabText({ bookTitle, fileName }) {
  const title = given(bookTitle);
  return {
    label: cutLabel(title || cleanFileName(fileName), LABEL_CUTS.book),
    tooltip: title || String(fileName ?? ''),
  };
}

/** Chapter `index` (from 0): its title, else "Ch. n"; the tooltip its title, else "Chapter n". */
export function chapterTabText(chapter, index) {
  const title = given(chapter?.title);
  const number = index + 1;
  return {
    label: title ? cutLabel(title, LABEL_CUTS.chapter) : `Ch.${NARROW_NBSP}${number}`,
    tooltip: title || `Chapter ${number}`,
  };
}

/** Another library book's tab: the record's title, else its cleaned file name. */
export function libraryTabText(record) {
  const title = given(record?.title);
  return {
    label: cutLabel(title || cleanFileName(record?.name), LABEL_CUTS.library),
    tooltip: title || String(record?.name ?? ''),
  };
}

/** The chapters that get a tab: none for a book of one chapter, else the first 24. */
export function stripChapters(chapters) {
  const list = Array.isArray(chapters) ? chapters : [];
  return list.length > 1 ? list.slice(0, MAX_CHAPTER_TABS) : [];
}

/**
 * The other library books of the strip: the records in the order given (most recently opened
 * first), without the open book's, at most 8.
 */
export function otherLibraryBooks(records, openId) {
  const list = Array.isArray(records) ? records : [];
  return list.filter((record) => record && record.id && record.id !== openId).slice(0, MAX_LIBRARY_TABS);
}

/**
 * The page a chapter tab goes to when it cannot be shown by its EPUB section: the chapter's start
 * offset as a fraction of the whole text when it has one, else its index as a fraction of the
 * chapter count, times the page count, rounded, and never before page 1.
 */
export function chapterTargetPage({ chapter, index, chapterCount, textLength, pageCount }) {
  const pos = Number(chapter?.pos);
  const fraction =
    chapter && chapter.pos !== undefined && chapter.pos !== null && Number.isFinite(pos)
      ? pos / (textLength > 0 ? textLength : 1)
      : index / (chapterCount > 0 ? chapterCount : 1);
  return Math.max(1, Math.round(fraction * (Number(pageCount) || 0)));
}

/** The chapter the position falls in, by the page's fraction of the book; -1 without chapters. */
export function chapterIndexByPosition(currentPage, totalPages, chapterCount) {
  if (!(chapterCount > 0)) return -1;
  const fraction = totalPages > 0 ? currentPage / totalPages : 0;
  return Math.max(0, Math.min(Math.floor(fraction * chapterCount), chapterCount - 1));
}

/** An EPUB href compared by its file: the part before the first "#", without a leading "/". */
export function hrefBase(href) {
  return String(href ?? '')
    .split('#')[0]
    .replace(/^\/+/, '');
}

/**
 * The chapter of the EPUB section at `currentHref`: the first chapter with an href whose base
 * equals the current base, is contained in the current href, or contains the current base. -1
 * when none matches (or there is no current href).
 */
export function chapterIndexByHref(chapters, currentHref) {
  const base = hrefBase(currentHref);
  if (!base) return -1;
  const href = String(currentHref);
  return (Array.isArray(chapters) ? chapters : []).findIndex((chapter) => {
    const own = hrefBase(chapter?.href);
    return own !== '' && (own === base || href.includes(own) || own.includes(base));
  });
}

/** The chapter tab to mark, or null when the index has no tab (24 or more, or none). */
export function markedChapterTab(index) {
  return index >= 0 && index < MAX_CHAPTER_TABS ? index : null;
}
