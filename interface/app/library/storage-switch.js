// Switching a library book between whole-file and location-only storage. Taking the open book's
// bytes for another record would file the wrong book under it, so the open book counts as the
// record's book only by its library id, or by name and size when the fingerprints do not disagree.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { TavroStorage, _sessionFileCache } from './storage.js';
import { storageBadge } from '../library-view/labels.js';
import { updateStorageUI } from './save-prompt.js';
import { failureText } from './page-calls.js';
import { showConfirm } from '../shell/dialogs.js';
import { libGet, libUpdate } from './db.js';

function byteLength(bytes) {
  return bytes ? (bytes.byteLength ?? bytes.length ?? 0) : 0;
}

/** Whether the open book is the book of `record`. */
export function isOpenBookOf(record, s = state) {
  if (s._libId && s._libId === record.id) return true;
  if (!s.fileName || s.fileName !== record.name || byteLength(s.currentAB) !== record.size) return false;
  // Name and size alone can match another book; when both fingerprints are known they decide.
  return !(s._contentHash && record.contentHash && s._contentHash !== record.contentHash);
}

function markButtons(button, mode) {
  if (!button) return;
  const partnerId = button.id === 'book-store-local' ? 'book-store-locate' : button.id === 'book-store-locate' ? 'book-store-local' : null;
  const partner = partnerId ? document.getElementById(partnerId) : [...(button.parentElement?.children ?? [])].find((b) => b !== button && b.tagName === 'BUTTON');
  button.classList.add('active');
  partner?.classList.remove('active');
}

/**
 * Asks before the stored copy of `record` is deleted: without it, the book opens only once its
 * file is selected again. Resolves to true on "Remove file".
 */
export function askToRemoveStoredFile(record) {
  return new Promise((resolve) => {
    const title = record.title || record.name || 'this book';
    const layer = showConfirm(
      `Remove the stored file of "${title}"? The library keeps its location only, and you will select the file each time you open it.`,
      () => resolve(true),
      { confirmLabel: 'Remove file', destructive: true },
    );
    // Cancel closes the dialog without a call: the answer is then no.
    layer?.querySelector('.modal-btn-secondary')?.addEventListener('click', () => resolve(false));
  });
}

// The storage badge of the record's card tells what is stored now, not what was at the last render.
function refreshCardBadge(record, sessionCache) {
  const badge = document.querySelector(`.lib-card[data-book-id="${CSS.escape(record.id)}"] .lib-storage-badge`);
  if (!badge) return;
  const { text, kind } = storageBadge(record, sessionCache);
  badge.textContent = text;
  badge.className = `lib-badge lib-storage-badge lib-storage-${kind}`;
}

/** The storage buttons of a card, a row or the menu: "local" or "locate" for record `id`. */
export async function libChangeStorage(
  id,
  newMode,
  button,
  { storage = TavroStorage, update = libUpdate, read = libGet, confirmRemoval = askToRemoveStoredFile, s = state } = {},
) {
  const recordId = id ?? s._libId;
  try {
    if (newMode === 'locate') {
      const current = await read(recordId);
      if (current && !current.needsReopen && current._nativeFs && !(await confirmRemoval(current))) return undefined;
    }
    let outcome = 'buttons';
    let changed = null;
    await update(recordId, async (record) => {
      if (!record) {
        outcome = 'missing';
        return null;
      }
      const storedAsFile = !record.needsReopen && record._nativeFs;
      if (newMode === 'locate' && storedAsFile) {
        await storage.deleteFile(record);
        outcome = 'removed';
        changed = { ...record, _nativeFs: false, needsReopen: true };
        return changed;
      }
      if (newMode === 'local' && record.needsReopen) {
        // The pending save's bytes are the open book's too: never another record's.
        const bytes = isOpenBookOf(record, s) ? (s.currentAB ?? s._lastPendingSave?.ab) : null;
        if (byteLength(bytes) === 0) {
          outcome = 'no-bytes';
          return null;
        }
        outcome = 'stored';
        changed = await storage.saveFile({ ...record }, bytes, 'local');
        return changed;
      }
      return null;
    });
    if (outcome === 'missing') return notify('Book not in library');
    if (outcome === 'no-bytes') return notify('Open this book first, then switch to File storage');
    markButtons(button, newMode);
    if (changed && typeof document !== 'undefined' && typeof CSS !== 'undefined') refreshCardBadge(changed, _sessionFileCache);
    if (outcome === 'removed') notify('File data removed — location saved');
    if (outcome === 'stored') notify('File stored locally ✓');
    // The menu's storage row shows the open book's mode; refreshing it while hidden is harmless.
    updateStorageUI();
  } catch (err) {
    notify(`Storage change failed: ${sanitizeErrMsg(failureText(err))}`);
  }
  return undefined;
}
