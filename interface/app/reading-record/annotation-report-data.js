// The figures of the highlights and depth report: counts, the share of each colour, the annotated
// books ranked by engagement with their depth rating, and the most used tags. Pure.
import { bookId } from '../library/identity.js';
import { HIGHLIGHT_COLORS } from '../annotations/records.js';

export const REPORT_HL_RGB = Object.freeze({
  yellow: [240, 208, 128],
  teal: [126, 205, 192],
  rose: [232, 154, 170],
  blue: [122, 175, 216],
});
export const OTHER_HL_RGB = Object.freeze([200, 200, 200]);
export const TAGS_SHOWN = 30;

export const DEPTH_RATINGS = Object.freeze([
  { above: 0.7, label: 'Deep dive', colour: [42, 125, 111] },
  { above: 0.35, label: 'Engaged', colour: [184, 134, 11] },
  { above: -Infinity, label: 'Light touch', colour: [155, 152, 146] },
]);

const hasNote = (h) => typeof h?.note === 'string' && h.note.trim() !== '';
const tagsOf = (h) => (Array.isArray(h?.tags) ? h.tags.filter((t) => typeof t === 'string' && t) : []);

/**
 * The stored list under `key`, parsed afresh; the in-memory list when the key is absent or does not
 * hold a list.
 */
export function storedList(storage, key, fallback) {
  try {
    const raw = storage?.getItem(key);
    if (raw !== null && raw !== undefined) {
      const list = JSON.parse(raw);
      if (Array.isArray(list)) return list;
    }
  } catch {
    // unreadable: the in-memory list
  }
  return Array.isArray(fallback) ? fallback : [];
}

export function annotationFigures(highlights, bookmarks) {
  return [
    { label: 'Total highlights', value: String(highlights.length) },
    { label: 'With notes', value: String(highlights.filter(hasNote).length) },
    { label: 'Tagged', value: String(highlights.filter((h) => tagsOf(h).length > 0).length) },
    { label: 'Bookmarks', value: String(bookmarks.length) },
  ];
}

/** Per colour in toolbar order: its label, count and rounded share of all highlights. */
export function colourShares(highlights, labels) {
  const all = highlights.length;
  return HIGHLIGHT_COLORS.map((color) => {
    const count = highlights.filter((h) => h?.color === color).length;
    return { color, label: labels[color] || color, count, percent: all ? Math.round((count / all) * 100) : 0 };
  });
}

export function depthRating(depth) {
  return DEPTH_RATINGS.find((rating) => depth > rating.above);
}

/**
 * One tally per book the annotations belong to, in index order (library order, the open book last).
 * A key is matched to a record id, then a fingerprint, then a name-and-size id, then the open book's
 * key; annotations without a match count in the totals only.
 */
export function tallyBooks(records, highlights, bookmarks, { openKey = null, openTitle = '' } = {}) {
  const byId = new Map();
  const byHash = new Map();
  const byNameSize = new Map();
  records.forEach((record, index) => {
    if (!record) return;
    if (record.id) byId.set(record.id, index);
    if (record.contentHash) byHash.set(record.contentHash, index);
    const nameSize = bookId(record.name ?? '', record.size ?? 0);
    if (nameSize !== record.id) byNameSize.set(nameSize, index);
  });
  const tallies = new Map();
  const openIndex = records.length;
  const tallyFor = (key) => {
    if (!key) return null;
    let index = byId.get(key) ?? byHash.get(key) ?? byNameSize.get(key);
    if (index === undefined && openKey && key === openKey) index = openIndex;
    if (index === undefined) return null;
    if (!tallies.has(index)) {
      const record = index === openIndex ? { title: openTitle } : records[index];
      tallies.set(index, { index, record, title: record.title || record.name || 'Unknown', highlights: [], bookmarks: [], notes: 0, tags: new Set() });
    }
    return tallies.get(index);
  };
  for (const h of highlights) {
    const tally = tallyFor(h?.bookKey);
    if (!tally) continue;
    tally.highlights.push(h);
    if (hasNote(h)) tally.notes += 1;
    for (const tag of tagsOf(h)) tally.tags.add(tag);
  }
  for (const b of bookmarks) tallyFor(b?.bookKey)?.bookmarks.push(b);
  return [...tallies.values()].sort((a, b) => a.index - b.index);
}

/** The tallies with annotations, most engaged first, each with its depth and rating. */
export function rankBooks(tallies) {
  const ranked = tallies
    .filter((t) => t.highlights.length + t.bookmarks.length > 0)
    .map((t) => ({
      ...t,
      engagement: 2 * t.highlights.length + t.bookmarks.length + 3 * t.notes,
      score: t.highlights.length + t.bookmarks.length,
    }))
    .sort((a, b) => b.engagement - a.engagement);
  const top = Math.max(1, ...ranked.map((t) => t.score));
  return ranked.map((t) => {
    const depth = t.score / top;
    return { ...t, depth, rating: depthRating(depth) };
  });
}

/** "3 Key idea · 1 Evidence": the colours in the order of their first highlight in the book. */
export function colourLine(highlights, labels) {
  const counts = new Map();
  for (const h of highlights) counts.set(h.color, (counts.get(h.color) ?? 0) + 1);
  return [...counts].map(([color, count]) => `${count} ${labels[color] || color}`).join(' · ');
}

const counted = (n, one, many) => `${n} ${n === 1 ? one : many}`;

export function countLine(book) {
  return [
    counted(book.highlights.length, 'highlight', 'highlights'),
    counted(book.bookmarks.length, 'bookmark', 'bookmarks'),
    counted(book.notes, 'note', 'notes'),
    counted(book.tags.size, 'unique tag', 'unique tags'),
  ].join('  ·  ');
}

// A sample is drawn as flowing text: its line breaks become spaces.
const oneLine = (text) => String(text ?? '').replace(/\s*[\r\n]+\s*/g, ' ');

/** A sample's quoted text: the first 120 characters, "…" when there is more. */
export function sampleQuote(text) {
  const chars = Array.from(oneLine(text));
  return `"${chars.slice(0, 120).join('')}${chars.length > 120 ? '…' : ''}"`;
}

export function sampleNote(note) {
  return hasNote({ note }) ? `→ ${Array.from(oneLine(note)).slice(0, 100).join('')}` : '';
}

export function highlightRgb(color) {
  return REPORT_HL_RGB[color] ?? OTHER_HL_RGB;
}

/** The most used tags over all highlights (equal counts in order of first use), at most 30. */
export function topTags(highlights) {
  const counts = new Map();
  for (const h of highlights) for (const tag of tagsOf(h)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  return [...counts]
    .sort((a, b) => b[1] - a[1])
    .slice(0, TAGS_SHOWN)
    .map(([tag, count]) => ({ tag, count }));
}
