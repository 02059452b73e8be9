// Tags on highlights: turning typed text into a tag, the vocabulary of every tag in use (all books
// plus the stored list, which keeps tags that no highlight carries any more), suggestions for the
// tag prompt, and adding and removing a tag on one of the user's own highlights.

import { state } from '../shell/state.js';
import { readSetting, writeSetting } from '../shell/storage.js';
import { commitChange } from './commit.js';
import { renderNotesList } from './neighbours.js';

export const ALL_TAGS_KEY = 'tavro_all_tags';
export const TAG_MAX_LENGTH = 30;
export const SUGGESTION_COUNT = 8;

/** Typed text as a tag: trimmed, lower-cased, only a-z, 0-9, "-", "_" and "#"; "" is no tag. */
export function normalizeTag(typed) {
  return String(typed ?? '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9\-_#]/g, '')
    .slice(0, TAG_MAX_LENGTH);
}

function storedTags(storage) {
  try {
    const list = JSON.parse(readSetting(ALL_TAGS_KEY, storage) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

// Plain character-code order, as the default sort gives for strings.
function byCodeUnits(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Every tag once: those on any highlight of any book and those stored, in character-code order. */
export function collectAllTags(highlights, stored) {
  const all = new Set();
  for (const record of highlights ?? []) {
    for (const tag of Array.isArray(record?.tags) ? record.tags : []) {
      if (typeof tag === 'string' && tag) all.add(tag);
    }
  }
  for (const tag of stored ?? []) if (typeof tag === 'string' && tag) all.add(tag);
  return [...all].sort(byCodeUnits);
}

export function getAllTags(s = state, storage) {
  return collectAllTags(s.highlights, storedTags(storage));
}

/** Stores the vocabulary; a refused write is ignored (the tags stay on their highlights). */
export function persistAllTags(s = state, storage) {
  writeSetting(ALL_TAGS_KEY, JSON.stringify(getAllTags(s, storage)), storage);
}

/**
 * The first eight tags of the vocabulary that the highlight lacks and that contain the query as
 * typed, lower-cased (it is not normalised, so "ir" and "IR" find "irony" alike).
 */
export function suggestTags(vocabulary, ownTags, query) {
  const have = new Set(ownTags ?? []);
  const q = String(query ?? '').toLowerCase();
  return vocabulary.filter((tag) => !have.has(tag) && (!q || tag.includes(q))).slice(0, SUGGESTION_COUNT);
}

/** The user's own highlight with this id (received items are copies and never found here). */
export function ownHighlight(id, s = state) {
  const wanted = String(id);
  return s.highlights.find((record) => String(record?.id) === wanted) ?? null;
}

/**
 * Adds `tag` to highlight `id` at once and stores it. Returns false when nothing changed (the tag
 * is already there or the highlight is not the user's), else a promise of whether the change
 * reached the disk; one the disk refused stays, is saved by the retry, and the user is told.
 */
export function addTagToHighlight(id, tag, s = state) {
  const record = ownHighlight(id, s);
  const clean = normalizeTag(tag);
  if (!record || !clean) return false;
  if (!Array.isArray(record.tags)) record.tags = [];
  if (record.tags.includes(clean)) return false;
  const saving = commitChange({ s, apply: () => record.tags.push(clean), change: `Tag #${clean} added` });
  persistAllTags(s);
  afterTagChange();
  return saving;
}

/** Removes `tag` from highlight `id`; returns as `addTagToHighlight` does. */
export function removeTagFromHighlight(id, tag, s = state) {
  const record = ownHighlight(id, s);
  if (!record || !Array.isArray(record.tags) || !record.tags.includes(tag)) return false;
  const saving = commitChange({
    s,
    apply: () => (record.tags = record.tags.filter((t) => t !== tag)),
    change: `Tag #${tag} removed`,
  });
  afterTagChange();
  return saving;
}

// The prompt's chips are redrawn by the prompt itself, which listens for this.
const tagChangeListeners = new Set();

export function onTagChange(listener) {
  tagChangeListeners.add(listener);
  return () => tagChangeListeners.delete(listener);
}

function afterTagChange() {
  for (const listener of tagChangeListeners) {
    try {
      listener();
    } catch (err) {
      console.warn('tag display failed:', err);
    }
  }
  renderNotesList();
}
