// The data of annotations: the two record kinds, the four colours with their tints and labels, the
// four mark styles and the one routine that turns a colour into a mark's inline style, the writing
// of both record lists to local storage, and the two rules that decide which stored records belong
// to the open book. Every book's records live in `state.highlights` and `state.bookmarks`.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { readSetting, writeSetting } from '../shell/storage.js';
import { getBestBookKey } from '../library/identity.js';
import { callAnnotationNeighbour } from './neighbours.js';

/** The four colours, in toolbar order: mark tint, line colour, swatch colour. */
export const HL_COLORS = Object.freeze({
  yellow: Object.freeze({ bg: 'rgba(240,208,128,0.35)', border: '#b8860b', dot: '#f0d080' }),
  teal: Object.freeze({ bg: 'rgba(126,205,192,0.35)', border: '#2a7d6f', dot: '#7ecdc0' }),
  rose: Object.freeze({ bg: 'rgba(232,154,170,0.35)', border: '#9b3a4a', dot: '#e89aaa' }),
  blue: Object.freeze({ bg: 'rgba(122,175,216,0.35)', border: '#2a5a8f', dot: '#7aafd8' }),
});

/** Stronger tints for marks inside EPUB sections, where the book's own styles sit underneath. */
export const HL_BG_EPUB_MAP = Object.freeze({
  yellow: 'rgba(240,208,128,0.5)',
  teal: 'rgba(126,205,192,0.5)',
  rose: 'rgba(232,154,170,0.5)',
  blue: 'rgba(122,175,216,0.5)',
});

export const HIGHLIGHT_COLORS = Object.freeze(Object.keys(HL_COLORS));

export const DEFAULT_HL_LABELS = Object.freeze({
  yellow: 'Key idea',
  teal: 'Evidence',
  rose: 'Question',
  blue: 'Vocab',
});

export const HL_STYLES = Object.freeze(['fill', 'line', 'over', 'box']);

export const STORAGE_KEYS = Object.freeze({
  highlights: 'tavro_highlights',
  bookmarks: 'tavro_bookmarks',
  labels: 'tavro_hl_labels',
  style: 'tavro_hl_style',
});

export const STORAGE_FULL_NOTICE = 'Storage full — export a .tavro backup to free space (⋮ → Backup)';
export const MARGIN_REDRAW_DELAY_MS = 50;
export const UNKNOWN_BOOK_KEY = 'unknown';

const QUOTA_ERROR_NAMES = new Set(['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED']);

/** A colour outside the table is looked up as yellow everywhere. */
export function normalColor(color) {
  return Object.hasOwn(HL_COLORS, color) ? color : 'yellow';
}

// ── Labels ──────────────────────────────────────────────────────────────────────────────────────

/** The defaults overlaid by the stored object; any key present wins, even an empty text. */
export function getHlLabels(storage) {
  const labels = { ...DEFAULT_HL_LABELS };
  try {
    const stored = JSON.parse(readSetting(STORAGE_KEYS.labels, storage) ?? 'null');
    if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
      for (const color of HIGHLIGHT_COLORS) {
        // Only text can stand for a label: anything else would show as "[object Object]".
        if (typeof stored[color] === 'string') labels[color] = stored[color];
      }
    }
  } catch {
    // unreadable: the defaults
  }
  return labels;
}

export function saveHlLabels(labels, storage) {
  writeSetting(STORAGE_KEYS.labels, JSON.stringify(labels), storage);
}

/** The label shown for a colour in notices and tips: the colour's name when the label is empty. */
export function labelOrName(color, labels = getHlLabels()) {
  return labels[color] || color;
}

// ── Mark style ──────────────────────────────────────────────────────────────────────────────────

let currentStyle = 'fill';

export function getHlStyle() {
  return currentStyle;
}

/** Sets the current style without storing or repainting; false for a value outside the four. */
export function setCurrentHlStyle(style) {
  if (!HL_STYLES.includes(style)) return false;
  currentStyle = style;
  return true;
}

/** Reads the stored style once at start; anything but the four gives `fill`. */
export function restoreHlStyle(storage) {
  const stored = readSetting(STORAGE_KEYS.style, storage);
  currentStyle = HL_STYLES.includes(stored) ? stored : 'fill';
  return currentStyle;
}

export function storeHlStyle(style, storage) {
  writeSetting(STORAGE_KEYS.style, style, storage);
}

const STYLE_DECLARATIONS = {
  fill: (tint, border) => [`background:${tint}`, `border-bottom:1px solid ${border}`],
  line: (_tint, border) => ['background:transparent', `border-bottom:2px solid ${border}`],
  over: (_tint, border) => ['background:transparent', `border-top:2px solid ${border}`],
  box: (_tint, border) => ['background:transparent', `outline:1.5px solid ${border}`, 'outline-offset:1px'],
};
const COMMON_TAIL = ['border-radius:2px', 'padding:0 1px', 'cursor:pointer'];

/**
 * The inline style of a mark. Inside EPUB sections every declaration is important, so that the
 * reader theme's rule that clears every element's background cannot hide the mark.
 */
export function buildMarkCSS(color, forEpub, style = currentStyle) {
  const key = normalColor(color);
  const tint = forEpub ? HL_BG_EPUB_MAP[key] : HL_COLORS[key].bg;
  const declarations = (STYLE_DECLARATIONS[style] ?? STYLE_DECLARATIONS.fill)(tint, HL_COLORS[key].border);
  const important = forEpub ? ' !important' : '';
  return [...declarations, ...COMMON_TAIL].map((d) => d + important).join(';');
}

// ── Book scoping ────────────────────────────────────────────────────────────────────────────────

/** The open book's annotation key, or null while no document is open. */
export function getCurrentBookKey(s = state) {
  if (!s.fileName) return null;
  return getBestBookKey(s);
}

/** The key a new record takes: the book's best key, or "unknown" when it has none. */
export function newRecordKey(s = state) {
  return getBestBookKey(s) || UNKNOWN_BOOK_KEY;
}

/** Highlights: a record without a key, any record while no book is open, or a key match. */
export function inOpenScope(record, key) {
  return !record?.bookKey || key === null || key === undefined || record.bookKey === key;
}

/** Bookmarks: only an exact key match, and none while no book is open. */
export function inStrictScope(record, key) {
  return key !== null && key !== undefined && record?.bookKey === key;
}

export function highlightsInScope(s = state) {
  const key = getCurrentBookKey(s);
  return s.highlights.filter((record) => inOpenScope(record, key));
}

export function bookmarksInScope(s = state) {
  const key = getCurrentBookKey(s);
  return s.bookmarks.filter((record) => inStrictScope(record, key));
}

// ── Records ─────────────────────────────────────────────────────────────────────────────────────

/** A highlight (or a note, when `note` is not empty); properties in their stored order. */
export function makeHighlightRecord({ text, page, color, note = '', epubHref = null, now = new Date() }, s = state) {
  return {
    id: now.getTime(),
    bookKey: newRecordKey(s),
    text: String(text).trim(),
    color: normalColor(color),
    page,
    epubHref: epubHref ?? null,
    note: String(note ?? ''),
    tags: [],
    ts: now.toISOString(),
  };
}

export function makeBookmarkRecord({ label, page, fileType, epubHref = null, now = new Date() }, s = state) {
  return {
    id: now.getTime(),
    bookKey: newRecordKey(s),
    label: String(label),
    page,
    fileType: fileType ?? null,
    epubHref: epubHref ?? null,
    ts: now.toISOString(),
  };
}

// ── Saving ──────────────────────────────────────────────────────────────────────────────────────

function isQuotaError(err) {
  return QUOTA_ERROR_NAMES.has(err?.name);
}

function defaultStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/**
 * Writes both lists whole. A refused write keeps the change in memory (the next save that succeeds
 * stores it) and, when the store is full, tells the user how to make room. A failed highlights
 * write skips the bookmarks write, so the two lists never go out of step on disk by more than one
 * save.
 */
export function persist({
  s = state,
  storage = defaultStorage(),
  report = notify,
  schedule = (fn, ms) => setTimeout(fn, ms),
} = {}) {
  let saved = false;
  try {
    if (!storage) throw new Error('local storage is not available');
    storage.setItem(STORAGE_KEYS.highlights, JSON.stringify(s.highlights));
    storage.setItem(STORAGE_KEYS.bookmarks, JSON.stringify(s.bookmarks));
    saved = true;
  } catch (err) {
    console.warn('persist failed:', err);
    if (isQuotaError(err)) report(STORAGE_FULL_NOTICE);
  }
  schedule(() => callAnnotationNeighbour('renderMarginMarks'), MARGIN_REDRAW_DELAY_MS);
  return saved;
}
