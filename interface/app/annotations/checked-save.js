// Saving the annotation lists and learning whether the change reached the disk. Local storage takes
// a write in memory even when the disk under it is full; the settings file the bridge mirrors every
// setting into is where a full disk shows, so a save counts only once that write has succeeded.
// A change that could not be stored stays in memory (the next save that succeeds keeps it) and is
// tried again by itself, so that freeing space is enough to keep it: nothing waits for the user's
// next change. The host is told which changes wait, so that closing the window asks first and the
// next start can name those that never reached the disk.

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

// The saves that have not reached the disk yet, by what they store: the lists, the labels. A newer
// save of the same kind replaces a waiting one (it writes the newer value whole), and the changes it
// stores add up: each is named as the user would say it ("Highlight deleted").
const waiting = new Map();
let retryTimer = null;

/** The changes that wait for room, oldest first. */
export function waitingChanges() {
  return [...waiting.values()].flatMap(({ changes }) => changes);
}

function defaultTellHost(changes) {
  const invoke = globalThis.TavroNative?.invoke;
  if (typeof invoke !== 'function') return;
  Promise.resolve()
    .then(() => invoke('note_waiting_writes', { changes }))
    .catch((err) => console.warn('the host was not told of the waiting changes:', err));
}

function clearRetry() {
  clearTimeout(retryTimer);
  retryTimer = null;
}

async function attempt(save, s, outcome) {
  let full = false;
  try {
    const written = save({ s, report: () => (full = true) });
    if (!written) return { saved: false, full };
    const stored = await outcome();
    return stored?.ok ? { saved: true, full: false } : { saved: false, full: FULL_TEXT.test(String(stored?.error ?? '')) };
  } catch (err) {
    console.warn('saving annotations failed:', err);
    return { saved: false, full: false };
  }
}

// Tries every waiting save again; once all of them are stored, the user is told.
async function retryWaiting(outcome, report, schedule, tellHost) {
  retryTimer = null;
  for (const [kind, { save, s }] of [...waiting]) {
    const { saved } = await attempt(save, s, outcome);
    if (saved && waiting.get(kind)?.save === save) {
      waiting.delete(kind);
      tellHost(waitingChanges());
    }
  }
  if (waiting.size) scheduleRetry(outcome, report, schedule, tellHost);
  else report(SAVED_LATER_NOTICE);
}

function scheduleRetry(outcome, report, schedule, tellHost) {
  if (!retryTimer) retryTimer = schedule(() => retryWaiting(outcome, report, schedule, tellHost), RETRY_UNSAVED_MS);
}

/**
 * Runs `save` (which writes to local storage and answers whether local storage took it) and
 * resolves to { saved, full } once the write has reached the settings file or failed. Never
 * rejects. After a failure the save waits under `kind` and is tried again every RETRY_UNSAVED_MS
 * until it is stored, which the user is told. `change` names what the save stores for the user.
 */
export async function saveChecked({
  kind,
  save,
  change = 'A change to your annotations',
  s = state,
  outcome = bridgeOutcome,
  report = notify,
  schedule = (fn, ms) => setTimeout(fn, ms),
  tellHost = defaultTellHost,
}) {
  const result = await attempt(save, s, outcome);
  if (!result.saved) {
    console.warn('annotations not stored yet; retrying');
    waiting.set(kind, { save, s, changes: [...(waiting.get(kind)?.changes ?? []), change] });
    tellHost(waitingChanges());
    scheduleRetry(outcome, report, schedule, tellHost);
  } else if (waiting.delete(kind)) {
    // Every save of a kind writes its value whole, so this one also stored what was waiting; the
    // caller tells the user of its own save.
    tellHost(waitingChanges());
    if (!waiting.size) clearRetry();
  }
  return result;
}

/** Stores both annotation lists through `saveChecked`. */
export function saveAnnotationsChecked({ s = state, save = persist, ...rest } = {}) {
  return saveChecked({ kind: 'lists', save, s, ...rest });
}

/** Whether a retry of an unsaved change is waiting (for tests and diagnostics). */
export function hasUnsavedAnnotations() {
  return retryTimer !== null;
}
