// The received annotations of the bundle whose book is open. They are held in the reader state
// only, apart from the user's own lists, so nothing of them reaches storage unless the user
// integrates them; the reader's reset of the next book discards them.

import { state } from '../shell/state.js';

/** Holds a read bundle's annotations as pending (not integrated) for the book about to open. */
export function holdReceived(bundle, s = state) {
  s._tvbSandboxAnnotations = {
    highlights: bundle.highlights ?? [],
    bookmarks: bundle.bookmarks ?? [],
    hlStyle: bundle.hlStyle ?? null,
    subjects: bundle.subjects ?? [],
    source: bundle.source ?? null,
  };
  s._tvbSandboxIntegrated = false;
  s._pendingTvbSource = bundle.source ?? null;
}

/** The pending received annotations, or null when none are held or they were integrated. */
export function pendingReceived(s = state) {
  const held = s._tvbSandboxAnnotations;
  return held && !s._tvbSandboxIntegrated ? held : null;
}

export function hasPendingSandboxAnnotations(s = state) {
  return pendingReceived(s) !== null;
}

/** Copies of the received highlights, marked as received, for the notes list and the painter. */
export function getTvbSandboxedHighlights(s = state) {
  const held = pendingReceived(s);
  if (!held) return [];
  return held.highlights.map((record) => ({ ...record, _sandboxed: true, _sandboxSource: held.source }));
}

/** Drops the received annotations once they became the user's own. */
export function markIntegrated(s = state) {
  s._tvbSandboxAnnotations = null;
  s._tvbSandboxIntegrated = true;
}

// ── Merging ─────────────────────────────────────────────────────────────────────────────────────

const bookmarkPair = (record) => `${record?.page}:${record?.label}`;

function freshId(taken, wanted) {
  if (!taken.has(String(wanted))) return wanted;
  let id = Math.max(Date.now(), ...[...taken].map(Number).filter(Number.isFinite)) + 1;
  while (taken.has(String(id))) id += 1;
  return id;
}

/**
 * The user's lists with the received records added: a highlight whose text equals one already
 * held (of any book), or a bookmark whose page and label do, is left out. Received records are
 * tested only against what was held before, so two received records alike both go in. Each added
 * record takes `bookKey` (its own when the reader has none), `_integrated` and `_integratedFrom`;
 * one whose id is already taken gets a new id, so that deleting either never removes both.
 */
export function mergeReceived({ highlights, bookmarks }, received, { bookKey, source }) {
  const heldTexts = new Set(highlights.map((record) => record?.text));
  const heldPairs = new Set(bookmarks.map(bookmarkPair));
  const mark = (record, taken) => {
    const copy = { ...record, bookKey: bookKey || record.bookKey, _integrated: true, _integratedFrom: source };
    copy.id = freshId(taken, record.id);
    taken.add(String(copy.id));
    return copy;
  };
  const highlightIds = new Set(highlights.map((record) => String(record?.id)));
  const addedHighlights = received.highlights
    .filter((record) => !heldTexts.has(record.text))
    .map((record) => {
      const copy = mark(record, highlightIds);
      copy.note = typeof copy.note === 'string' ? copy.note : '';
      copy.tags = Array.isArray(copy.tags) ? copy.tags.filter((tag) => typeof tag === 'string') : [];
      return copy;
    });
  const bookmarkIds = new Set(bookmarks.map((record) => String(record?.id)));
  const addedBookmarks = received.bookmarks.filter((record) => !heldPairs.has(bookmarkPair(record))).map((record) => mark(record, bookmarkIds));
  return {
    highlights: [...highlights, ...addedHighlights],
    bookmarks: [...bookmarks, ...addedBookmarks],
    addedHighlights,
    addedBookmarks,
  };
}

/** A record's subjects joined with a bundle's: its own first, each once, the first five kept. */
export function unionSubjects(own, received, limit = 5) {
  const out = [];
  for (const name of [...(Array.isArray(own) ? own : []), ...received]) {
    if (typeof name === 'string' && name !== '' && !out.includes(name)) out.push(name);
  }
  return out.slice(0, limit);
}
