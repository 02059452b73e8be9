// The short texts the reader can post about the open book, and the share addresses of the three
// services. Pure: the caller hands in the reader state and the word count.
import { cleanFileName } from '../shell/text.js';

export const APP_SHARE_TEXT =
  "📚 I've been using Tavro Reader — a free, private, browser-based reader for PDFs, EPUBs & more. NLP analysis, highlights, cross-book search, no signup. Check it out!";

export const SHARE_KINDS = Object.freeze(['progress', 'highlight', 'quote', 'stats']);

/** The share pages: the text goes in the query key `text`. */
export const SHARE_ENDPOINTS = Object.freeze({
  x: 'https://x.com/intent/tweet',
  bluesky: 'https://bsky.app/intent/compose',
  whatsapp: 'https://wa.me/',
});

const HIGHLIGHT_EXCERPT = 240;
const QUOTE_STRETCH = 600;
const QUOTE_FALLBACK = 200;
const QUOTE_LIMIT = 240;
const SHARE_WORDS_PER_MINUTE = 238;

/** The address of a destination's share page with `text` percent-encoded (UTF-8), or null. */
export function shareUrl(dest, text) {
  const endpoint = SHARE_ENDPOINTS[dest];
  return endpoint ? `${endpoint}?text=${encodeURIComponent(String(text ?? ''))}` : null;
}

export function buildAppShareText() {
  return APP_SHARE_TEXT;
}

/** The title every kind uses: the reader's title, else the cleaned file name; "a book" when none is open. */
export function shareTitle(s) {
  if (!s.fileName) return 'a book';
  return s.bookTitle || cleanFileName(s.fileName);
}

/** The open book's highlights: those without a book key and those of its current key. */
export function openBookHighlights(s, key) {
  return (Array.isArray(s.highlights) ? s.highlights : []).filter((h) => h && (!h.bookKey || (key && h.bookKey === key)));
}

function progressText(s, words) {
  const percent = s.totalPages > 0 ? Math.round((s.currentPage / s.totalPages) * 100) : 0;
  const thousands = Math.round(words / 1000);
  return `📖 ${percent}% through "${shareTitle(s)}"${thousands ? ` (${thousands}k words)` : ''} — reading with Tavro Reader`;
}

function highlightText(s, highlights, words) {
  if (!highlights.length) return progressText(s, words);
  let best = highlights[0];
  for (const h of highlights) if (String(h.text ?? '').length > String(best.text ?? '').length) best = h;
  const text = String(best.text ?? '');
  const excerpt = text.slice(0, HIGHLIGHT_EXCERPT).replace(/[\r\n]+/g, ' ').trim();
  return `"${excerpt}${text.length > HIGHLIGHT_EXCERPT ? '…' : ''}"\n\n— ${shareTitle(s)}`;
}

function quoteText(s, words) {
  const text = String(s.fullText ?? '');
  if (!text || !(s.totalPages > 0)) return progressText(s, words);
  const start = Math.floor((text.length * (s.currentPage - 1)) / s.totalPages);
  const stretch = text.slice(start, start + QUOTE_STRETCH);
  let chosen = null;
  for (const [sentence] of stretch.matchAll(/[^.!?]{30,}[.!?]/g)) {
    if (!chosen || sentence.length > chosen.length) chosen = sentence;
  }
  const quote = (chosen ?? stretch.slice(0, QUOTE_FALLBACK)).trim().slice(0, QUOTE_LIMIT);
  return `"${quote}" — ${shareTitle(s)}`;
}

function statsText(s, highlights, words, locale) {
  const minutes = Math.round(words / SHARE_WORDS_PER_MINUTE);
  const time = minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes}m`;
  const grade = s.nlp ? `, grade ${Number(s.nlp.fkGrade ?? 0).toFixed(1)}` : '';
  const marks = highlights.length ? `, ${highlights.length} highlight${highlights.length === 1 ? '' : 's'}` : '';
  return `📚 "${shareTitle(s)}": ${words.toLocaleString(locale)} words${grade}, ~${time} read time${marks} — Tavro Reader`;
}

/**
 * The share text of `what` for the state `s`: `context` = { words (the open book's word count),
 * key (its annotation key), locale }. An unknown kind is the progress text.
 */
export function shareTextFor(what, s, { words = 0, key = null, locale } = {}) {
  const highlights = openBookHighlights(s, key);
  switch (what) {
    case 'highlight':
      return highlightText(s, highlights, words);
    case 'quote':
      return quoteText(s, words);
    case 'stats':
      return statsText(s, highlights, words, locale);
    default:
      return progressText(s, words);
  }
}
