// One change to the annotation lists, applied at once and stored through the checked save: it is
// announced as done only once the settings file holds it. A change the disk refused stays applied
// in memory, is saved by the retry once there is room, and the user is told it is not saved yet.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { saveAnnotationsChecked } from './checked-save.js';

/** The notice for a change that applies now but could not be stored yet; `change` says what it was. */
export function unsavedChangeNotice(change, full) {
  return full
    ? `Storage full — ${change}, not saved yet: the change stays and is saved once there is room. Export a .tavro backup to free space (⋮ → Backup)`
    : `${change}, not saved yet: storage refused the write; the change stays and is saved at the next write that succeeds`;
}

/**
 * Runs `apply` and stores both lists; resolves to whether the settings file holds the change. When
 * it does not, `change` is reported with the reason and the retry keeps trying.
 */
export async function commitChange({ apply, change, s = state, saveChecked = saveAnnotationsChecked, report = notify }) {
  apply();
  const { saved, full } = await saveChecked({ s, change });
  if (!saved) report(unsavedChangeNotice(change, full));
  return saved;
}

/**
 * Takes the record `id` out of the list `s[list]` ('highlights' or 'bookmarks') as one change:
 * null when no record has that id, else a promise of whether the change was stored.
 */
export function removeRecord({ list, id, change, s = state, saveChecked }) {
  const wanted = String(id);
  const after = s[list].filter((record) => String(record?.id) !== wanted);
  if (after.length === s[list].length) return null;
  return commitChange({ s, saveChecked, apply: () => (s[list] = after), change });
}
