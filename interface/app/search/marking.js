// Finding and marking a query in book text. Matching always runs on the raw text and yields
// offsets into it; the marked form is built from those offsets, so no query, lemma or name can
// ever match inside the escaped form of the text (an "amp" never lands inside "&amp;").

const PATTERN_CHARACTERS = /[.*+?^${}()|[\]\\-]/g;

/** The text with every pattern character (. * + ? ^ $ { } ( ) | [ ] \ -) escaped. */
export function escRegex(text) {
  return String(text ?? '').replace(PATTERN_CHARACTERS, '\\$&');
}

/**
 * Lower case of `text` with the same length and offsets: a character whose lower case is longer
 * (the capital I with dot above) folds to the first unit of it, so an offset found in the folded
 * text is the same offset in the text.
 */
export function foldCase(text) {
  const source = String(text ?? '');
  const lower = source.toLowerCase();
  if (lower.length === source.length) return lower;
  let out = '';
  for (const ch of source) {
    const folded = ch.toLowerCase();
    out += folded.length === ch.length ? folded : folded.slice(0, ch.length).padEnd(ch.length, ch);
  }
  return out;
}

/**
 * Case-insensitive occurrences of `query` in `text`, as [start, end) offsets into `text`, in text
 * order and never overlapping (the search goes on after each match's end); at most `limit`. White
 * space in the query matches any run of white space in the text: a phrase typed with a space is
 * found where the text breaks its line there. `folded` may be passed when the caller has already
 * folded the text.
 */
export function findAll(text, query, { limit = Infinity, folded } = {}) {
  const needle = foldCase(query);
  const ranges = [];
  if (!needle) return ranges;
  const haystack = folded ?? foldCase(text);
  if (!/\s/.test(needle) || !needle.trim()) {
    let at = haystack.indexOf(needle);
    while (at !== -1 && ranges.length < limit) {
      ranges.push([at, at + needle.length]);
      at = haystack.indexOf(needle, at + needle.length);
    }
    return ranges;
  }
  const pattern = new RegExp(needle.split(/\s+/).map(escRegex).join('\\s+'), 'g');
  for (let found = pattern.exec(haystack); found && ranges.length < limit; found = pattern.exec(haystack)) {
    ranges.push([found.index, found.index + found[0].length]);
  }
  return ranges;
}

/** Every match of a pattern (a RegExp; made global here) as [start, end) offsets. */
export function patternRanges(text, pattern) {
  const flags = pattern.flags.includes('g') ? pattern.flags : `${pattern.flags}g`;
  const re = new RegExp(pattern.source, flags);
  const ranges = [];
  for (const match of String(text ?? '').matchAll(re)) {
    if (match[0].length > 0) ranges.push([match.index, match.index + match[0].length]);
  }
  return ranges;
}

/** A whole-word, case-insensitive pattern for one or more alternatives. */
export function wholeWordPattern(...words) {
  const alternatives = [...new Set(words.filter((w) => w))].map(escRegex);
  return new RegExp(`\\b(?:${alternatives.join('|')})\\b`, 'gi');
}

/** The text cut into plain and marked pieces by sorted, non-overlapping ranges. */
export function markSegments(text, ranges) {
  const source = String(text ?? '');
  const segments = [];
  let at = 0;
  for (const [start, end] of ranges) {
    if (start < at || end <= start) continue;
    if (start > at) segments.push({ text: source.slice(at, start), marked: false });
    segments.push({ text: source.slice(start, end), marked: true });
    at = end;
  }
  if (at < source.length) segments.push({ text: source.slice(at), marked: false });
  return segments;
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const escapePiece = (text) => text.replace(/[&<>"']/g, (c) => HTML_ESCAPES[c]);

/** The marked text as markup: each piece escaped, only the matches wrapped in `mark`. */
export function markedHtml(text, ranges) {
  return markSegments(text, ranges)
    .map(({ text: piece, marked }) => (marked ? `<mark>${escapePiece(piece)}</mark>` : escapePiece(piece)))
    .join('');
}

/**
 * Appends the marked text to `node` as text nodes and `mark` elements (nothing is parsed as
 * markup). `decorate(mark)` may style each mark. Returns the node.
 */
export function appendMarked(node, text, ranges, decorate) {
  const doc = node.ownerDocument ?? globalThis.document;
  for (const { text: piece, marked } of markSegments(text, ranges)) {
    if (!marked) {
      node.append(doc.createTextNode(piece));
      continue;
    }
    const mark = doc.createElement('mark');
    mark.textContent = piece;
    decorate?.(mark);
    node.append(mark);
  }
  return node;
}
