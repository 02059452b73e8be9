// Integrating received annotations: after a confirmation they join the user's own lists under the
// open book's key and are saved; the book's library record is marked with the bundle and takes
// its subjects; and the sender's mark style is offered.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { showConfirm } from '../shell/dialogs.js';
import { getCurrentBookKey, getHlStyle } from '../annotations/records.js';
import { saveAnnotationsChecked, unsavedNotice } from '../annotations/checked-save.js';
import { setHlStyle } from '../annotations/style.js';
import { unpaintHighlight, restoreHighlights } from '../annotations/paint.js';
import { libUpdate } from '../library/db.js';
import { getSubjectList, saveSubjectList, MAX_SUBJECTS_PER_BOOK } from '../library-view/subjects.js';
import { pendingReceived, markIntegrated, mergeReceived, unionSubjects } from './received.js';
import { removeBanner } from './banner-element.js';

export const STYLE_QUESTION_DELAY_MS = 400;

const plural = (n, noun) => `${n} ${noun}${n === 1 ? '' : 's'}`;

export function integrationMessage(held) {
  const highlights = plural(held.highlights.length, 'highlight');
  const bookmarks = plural(held.bookmarks.length, 'bookmark');
  return `Integrate ${highlights} and ${bookmarks} from "${held.source ?? ''}" into your library?\n\nThey will be merged with your own notes and saved permanently.`;
}

/** The record marked with the bundle (unless it already is) and given its subjects; null: no write. */
export function markedRecord(record, held) {
  if (!record) return null;
  const next = { ...record };
  let changed = false;
  if (!record._fromTvb) {
    next._fromTvb = true;
    next._tvbSource = held.source;
    changed = true;
  }
  if (held.subjects.length) {
    const subjects = unionSubjects(record.subjects, held.subjects, MAX_SUBJECTS_PER_BOOK);
    if (JSON.stringify(subjects) !== JSON.stringify(record.subjects ?? [])) {
      next.subjects = subjects;
      changed = true;
    }
  }
  return changed ? next : null;
}

// One read and one write of the record: its marks and its subjects never overwrite each other.
async function markLibraryRecord(libId, held) {
  if (!libId) return;
  try {
    await libUpdate(libId, (record) => markedRecord(record, held));
  } catch (err) {
    console.warn('library record not marked with the bundle:', err);
  }
  if (held.subjects.length) saveSubjectList([...getSubjectList(), ...held.subjects]);
}

function offerStyle(style) {
  if (!style || style === getHlStyle()) return;
  setTimeout(() => {
    showConfirm(`This bundle uses "${style}" highlight style. Apply it to your library?`, () => setHlStyle(style), {
      cancelLabel: 'Keep mine',
      confirmLabel: 'Apply',
    });
  }, STYLE_QUESTION_DELAY_MS);
}

/**
 * Merges the confirmed received annotations into the user's own; the steps after the question.
 * The lists are saved before the library record is waited on, so no later change of book can
 * separate the merged records from their save.
 */
export async function integrateConfirmed(held, bookKey, s = state) {
  const merged = mergeReceived({ highlights: s.highlights, bookmarks: s.bookmarks }, held, { bookKey, source: held.source });
  const libId = s._libId;
  s.highlights = merged.highlights;
  s.bookmarks = merged.bookmarks;
  const counted = `${merged.addedHighlights.length} highlights and ${merged.addedBookmarks.length} bookmarks`;
  const saving = saveAnnotationsChecked({ s, change: `Integrated ${counted}` });
  markIntegrated(s);
  removeBanner();
  // The received marks go; the page is painted again from the user's own records.
  for (const record of held.highlights) {
    try {
      unpaintHighlight(record.id, s);
    } catch (err) {
      console.warn('received mark not removed:', err);
    }
  }
  restoreHighlights(s);
  // Announced as done only once stored; records the disk refused stay and are saved by the retry.
  const { saved, full } = await saving;
  notify(saved ? `Integrated ${counted} ✓` : unsavedNotice(`Integrated ${counted}, but they are`, full));
  await markLibraryRecord(libId, held);
  offerStyle(held.hlStyle);
  return merged;
}

/** The banner's "Integrate into my library": asks, then merges. */
export function integrateTvbAnnotations(s = state) {
  const held = pendingReceived(s);
  if (!held) return;
  const bookKey = getCurrentBookKey(s);
  showConfirm(
    integrationMessage(held),
    () => {
      // The open book may have changed while the question stood: only its own bundle is merged.
      if (pendingReceived(s) !== held) return;
      integrateConfirmed(held, bookKey, s).catch((err) => console.error('integration failed:', err));
    },
    { cancelLabel: 'Cancel', confirmLabel: 'Integrate' },
  );
}
