// Saving the annotation lists and learning whether the change reached the disk. Local storage takes
// a write in memory even when the disk under it is full; the settings file the bridge mirrors every
// setting into is where a full disk shows, so a save counts only once that write has succeeded.
// A change that could not be stored stays in memory (the next save that succeeds keeps it) and is
// tried again by itself, so that freeing space is enough to keep it: nothing waits for the user's
// next change.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { persist } from './records.js';

export const RETRY_UNSAVED_MS = 10000;
export const SAVED_LATER_NOTICE = 'Saved — the annotations kept while storage was full are stored now';

// The operating system's words for a full disk or an exhausted quota (ENOSPC, EDQUOT), and the
// page's own quota error.
const FULL_TEXT = /no space left|quota|os error (28|122)\b/i;

/** The notice for a new annotation that could not be stored; `what` is "Highlight", "Note"… */
export function unsavedNotice(what, full) {
  return full
    ? `Storage full — ${what} not saved yet: kept for now and saved once there is room. Export a .tavro backup to free space (⋮ → Backup)`
    : `${what} not saved yet: storage refused the write; kept for now and saved at the next write that succeeds`;
}

function bridgeOutcome() {
  const check = globalThis.TavroNative?.settingsStored;
  return typeof check === 'function' ? check() : Promise.resolve({ ok: true });
}

let retryTimer = null;

function clearRetry() {
  clearTimeout(retryTimer);
  retryTimer = null;
}

/**
 * Stores both lists; resolves to { saved, full } once the write has reached the settings file or
 * failed. Never rejects. After a failure a retry runs every RETRY_UNSAVED_MS until a save succeeds,
 * which the user is told.
 */
export async function saveAnnotationsChecked({
  s = state,
  save = persist,
  outcome = bridgeOutcome,
  report = notify,
  schedule = (fn, ms) => setTimeout(fn, ms),
  retrying = false,
} = {}) {
  let full = false;
  let result;
  try {
    const written = save({ s, report: () => (full = true) });
    if (!written) result = { saved: false, full };
    else {
      const stored = await outcome();
      result = stored?.ok ? { saved: true, full: false } : { saved: false, full: FULL_TEXT.test(String(stored?.error ?? '')) };
    }
  } catch (err) {
    console.warn('saving annotations failed:', err);
    result = { saved: false, full: false };
  }
  if (!result.saved) {
    console.warn('annotations not stored yet; retrying');
    if (!retryTimer) {
      retryTimer = schedule(() => {
        retryTimer = null;
        saveAnnotationsChecked({ s, save, outcome, report, schedule, retrying: true });
      }, RETRY_UNSAVED_MS);
    }
  } else {
    // Every save writes both lists whole, so this one also stored what was waiting.
    clearRetry();
    if (retrying) report(SAVED_LATER_NOTICE);
  }
  return result;
}

/** Whether a retry of an unsaved change is waiting (for tests and diagnostics). */
export function hasUnsavedAnnotations() {
  return retryTimer !== null;
}
