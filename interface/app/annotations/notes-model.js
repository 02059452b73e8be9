// What the notes list and the margin marks show, as plain data: which highlights are listed for
// the open book and in what order, the colour and text filters, the texts of one list item, and
// the per-page counts behind the margin glyphs.

import { inOpenScope, inStrictScope } from './records.js';

export const NOTE_FILTERS = Object.freeze(['all', 'yellow', 'teal', 'rose', 'blue']);
export const EXCERPT_LENGTH = 180;

/**
 * Whether a record passes the filters. `color` is "all" or a colour name (an unlisted record
 * colour counts as its own value, as stored); `query` matches, ignoring case, the highlight's text,
 * its note or one of its tags written "#tag".
 */
export function matchesNoteFilter(record, { color = 'all', query = '' } = {}) {
  if (color !== 'all' && record?.color !== color) return false;
  const q = String(query ?? '').trim().toLowerCase();
  if (!q) return true;
  const haystacks = [record?.text, record?.note, ...(Array.isArray(record?.tags) ? record.tags.map((t) => `#${t}`) : [])];
  return haystacks.some((text) => typeof text === 'string' && text.toLowerCase().includes(q));
}

/**
 * The items of the notes list, in display order: the open book's highlights (open rule) followed
 * by the received ones, filtered, then walked from the end, so the last received item comes first
 * and the user's own newest highlight follows the received ones.
 */
export function notesForPanel({ highlights = [], received = [], key = null, color = 'all', query = '' }) {
  const combined = [...highlights.filter((record) => inOpenScope(record, key)), ...(received ?? [])];
  return combined.filter((record) => matchesNoteFilter(record, { color, query })).reverse();
}

/** The quoted text of an item: the first 180 characters, "…" when there are more. */
export function noteExcerpt(text) {
  const t = typeof text === 'string' ? text : '';
  return `“${t.length > EXCERPT_LENGTH ? `${t.slice(0, EXCERPT_LENGTH)}…` : t}”`;
}

/** "Mar 5" for the record's creation time (its `ts`, else its id); "" when neither is a date. */
export function shortDate(record) {
  for (const value of [record?.ts, record?.id]) {
    if (value === undefined || value === null || value === '') continue;
    const date = new Date(value);
    if (!Number.isNaN(date.getTime())) return date.toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
  }
  return '';
}

/** "Page 3 · Mar 5": the meta line before the note. */
export function noteMeta(record) {
  const date = shortDate(record);
  return `Page ${record?.page ?? '?'}${date ? ` · ${date}` : ''}`;
}

export function bookmarksForList(bookmarks, key) {
  return (bookmarks ?? []).filter((record) => inStrictScope(record, key)).reverse();
}

/** Per page: highlight count, note count, bookmarked; from the open book's records. */
export function marginGroups(highlights, bookmarks, key) {
  const pages = new Map();
  const groupOf = (page) => {
    if (!pages.has(page)) pages.set(page, { page, highlights: 0, notes: 0, bookmarked: false });
    return pages.get(page);
  };
  for (const record of highlights ?? []) {
    const page = Number(record?.page);
    if (!inOpenScope(record, key) || !Number.isFinite(page)) continue;
    const group = groupOf(page);
    group.highlights++;
    if (record.note) group.notes++;
  }
  for (const record of bookmarks ?? []) {
    const page = Number(record?.page);
    if (inStrictScope(record, key) && Number.isFinite(page)) groupOf(page).bookmarked = true;
  }
  return [...pages.values()].sort((a, b) => a.page - b.page);
}

/** The glyphs of one PDF page's column, top to bottom: [glyph, class, title]. */
export function pdfGlyphs(group) {
  const glyphs = [];
  const plural = (n, one, many) => (n === 1 ? `1 ${one}` : `${n} ${many}`);
  if (group.highlights) glyphs.push(['●', 'margin-glyph-hl', plural(group.highlights, 'highlight', 'highlights')]);
  if (group.notes) glyphs.push(['✎', 'margin-glyph-note', plural(group.notes, 'note', 'notes')]);
  if (group.bookmarked) glyphs.push(['❖', 'margin-glyph-bm', 'Bookmark']);
  return glyphs;
}

/** The one glyph of a page in the text strip: bookmark over note over highlight. */
export function stripGlyph(group) {
  if (group.bookmarked) return '❖';
  if (group.notes) return '✎';
  return '●';
}

/** Where a page's glyph sits in the text strip, as a percentage of its height. */
export function stripPosition(page, pageCount) {
  return ((page - 1) / Math.max(1, pageCount)) * 100;
}
