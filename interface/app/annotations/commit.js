// One change to the annotation lists, stored at once. When the store refuses the write, the change
// is taken back in memory and the user is told, so that no view shows as done what a restart would
// lose. (A new highlight is different: it stays in memory and the next save that succeeds keeps it.)

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { persist } from './records.js';

const FULL_REASON = 'storage is full — export a .tavro backup to free space (⋮ → Backup)';
const OTHER_REASON = 'the change could not be stored';

/**
 * Runs `apply`, stores both lists and returns true; on a refused write runs `undo`, shows
 * `failure` with the reason and returns false.
 */
export function commitChange({ apply, undo, failure, s = state, save = persist, report = notify }) {
  apply();
  let full = false;
  const saved = save({ s, report: () => (full = true) });
  if (saved) return true;
  undo();
  report(`${failure}: ${full ? FULL_REASON : OTHER_REASON}`);
  return false;
}

/**
 * Takes the record `id` out of the list `s[list]` ('highlights' or 'bookmarks') as one change:
 * null when no record has that id, else whether the change was stored.
 */
export function removeRecord({ list, id, failure, s = state }) {
  const wanted = String(id);
  const before = s[list];
  const after = before.filter((record) => String(record?.id) !== wanted);
  if (after.length === before.length) return null;
  return commitChange({ s, apply: () => (s[list] = after), undo: () => (s[list] = before), failure });
}
