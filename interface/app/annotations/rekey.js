// Keeping annotations with their book when its key changes. The content fingerprint is computed
// after the book has opened, so a highlight or bookmark made before it arrived carries the book's
// provisional key (its library id or its name-and-size id) and would stop matching the book once
// the fingerprint is known. Moving those records to the fingerprint keeps them with the book.

import { state } from '../shell/state.js';
import { bookId } from '../library/identity.js';
import { persist } from './records.js';

function openFileSize(s) {
  const size = s.currentFile?.size ?? s.currentAB?.byteLength ?? s.currentAB?.length ?? 0;
  return Number.isFinite(size) ? size : 0;
}

/** The keys the open book had before its fingerprint was known: library id, name-and-size id. */
export function provisionalKeys(s = state) {
  const keys = [];
  if (s._libId) keys.push(String(s._libId));
  if (s.fileName) keys.push(bookId(s.fileName, openFileSize(s)));
  return keys.filter((key) => key && key !== s._contentHash);
}

/**
 * Gives every record under one of `fromKeys` the key `toKey`, in place. Returns how many records
 * changed; records of other books and records without a key are left alone.
 */
export function rekeyRecords(lists, fromKeys, toKey) {
  if (!toKey || !fromKeys.length) return 0;
  const from = new Set(fromKeys);
  let changed = 0;
  for (const list of lists) {
    for (const record of list) {
      if (record && typeof record.bookKey === 'string' && from.has(record.bookKey)) {
        record.bookKey = toKey;
        changed++;
      }
    }
  }
  return changed;
}

/**
 * Moves the open book's provisional records to its fingerprint and stores the lists when anything
 * moved. Safe to call at any time: without a fingerprint, or with nothing provisional, it does
 * nothing. Returns how many records moved.
 */
export function rekeyOpenBook(s = state, save = () => persist({ s })) {
  if (!s.fileName || !s._contentHash) return 0;
  const changed = rekeyRecords([s.highlights, s.bookmarks], provisionalKeys(s), s._contentHash);
  if (changed) save();
  return changed;
}
