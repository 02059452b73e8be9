// The per-book operations of the library window: remove one book, clear the library, set or
// remove a custom cover, and the header's library count. Each changes the store, then asks the
// window to render again through the refresh it was given (the window is not imported here).

import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { showConfirm } from '../shell/dialogs.js';
import { libCount, libGet, libGetAll, libDelete, libUpdate, libraryDatabaseProblem } from '../library/db.js';
import { TavroStorage } from '../library/storage.js';
import { fullTextCopies } from '../search/full-text-copies.js';
import { _resizeImageFileToCover } from '../library/covers.js';
import { callPageOperation } from '../library/page-calls.js';
import { bookCountText } from './model.js';

const COVER_TYPES = 'image/png,image/jpeg,image/webp,image/gif';

let refreshWindow = async () => {};

/** The window's render, run after every change (its failure is ignored). */
export function setLibraryRefresh(render) {
  refreshWindow = render;
}

async function refresh() {
  try {
    await refreshWindow();
  } catch (err) {
    console.warn('library render failed:', err);
  }
}

const defaults = () => ({
  libGet,
  libGetAll,
  libDelete,
  libUpdate,
  storage: TavroStorage,
  fullTexts: fullTextCopies,
  confirm: showConfirm,
  notify,
  refresh,
  afterCountChange: () => {
    updateLibraryCount();
    callPageOperation('updateReadlistCount');
  },
});

/** Asks, then removes the record, its book file and its full-text copy; annotations and sessions stay. */
export function deleteFromLibrary(id, deps = {}) {
  const d = { ...defaults(), ...deps };
  return new Promise((resolve) => {
    d.confirm('Remove this book from your library?', async () => {
      try {
        const record = await d.libGet(id).catch(() => null);
        if (record) await d.storage.deleteFile(record).catch(() => {});
        await d.libDelete(id);
        await Promise.resolve(d.fullTexts.delete(id)).catch((err) => console.warn('full-text copy not removed:', err));
      } catch (err) {
        console.warn('library record not removed:', err);
        return resolve();
      }
      await d.refresh();
      d.afterCountChange();
      resolve();
    });
  });
}

/**
 * Empties the library after a confirmation. The records are read again once the user confirms,
 * so a book saved while the question was open loses neither its record nor its file unnoticed:
 * exactly the books there at that moment are removed, files first.
 */
export async function clearLibrary(deps = {}) {
  const d = { ...defaults(), ...deps };
  const before = await d.libGetAll().catch(() => []);
  if (before.length === 0) return d.notify('Library is already empty');
  const question = `Remove ${bookCountText(before.length)} from your library? This cannot be undone.\n\nTip: export a .tavro backup first to keep your data.`;
  return new Promise((resolve) => {
    d.confirm(
      question,
      async () => {
        let records;
        try {
          records = await d.libGetAll();
        } catch (err) {
          console.warn('library not read:', err);
          return resolve();
        }
        for (const record of records) await d.storage.deleteFile(record).catch(() => {});
        try {
          // Remove the rows one by one: a book saved after this read keeps its record and file.
          for (const record of records) await d.libDelete(record.id);
        } catch (err) {
          console.warn('library not cleared:', err);
          return resolve();
        }
        for (const record of records) {
          await Promise.resolve(d.fullTexts.delete(record.id)).catch((err) => console.warn('full-text copy not removed:', err));
        }
        await d.refresh();
        d.afterCountChange();
        d.notify(`Library cleared — ${bookCountText(records.length, '0 books')} removed`);
        resolve();
      },
      { confirmLabel: 'Clear all', cancelLabel: 'Cancel', destructive: true },
    );
  });
}

function chooseImage() {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = COVER_TYPES;
    input.hidden = true;
    input.addEventListener('change', () => {
      const file = input.files?.[0] ?? null;
      input.remove();
      resolve(file);
    });
    input.addEventListener('cancel', () => {
      input.remove();
      resolve(null);
    });
    document.body.appendChild(input);
    input.click();
  });
}

// Only `customCover` changes; the record is read again inside the update, so a reading position
// saved while the dialog was open is kept.
const setCustomCover = (d, id, cover) => d.libUpdate(id, (current) => (current ? { ...current, customCover: cover } : null));

/** Sets a custom cover from an image file, or offers to remove the one that is set. */
export async function libEditCustomCover(id, deps = {}) {
  const d = { chooseImage, resize: _resizeImageFileToCover, ...defaults(), ...deps };
  const record = await d.libGet(id).catch(() => null);
  if (!record) return d.notify('Library record not found');
  if (record.customCover) {
    return new Promise((resolve) => {
      d.confirm(
        'Remove the custom cover for this book? The default cover (Art / Real) will be used instead.',
        async () => {
          // Only a write that went through is announced; a refused one says so and keeps the cover.
          let outcome;
          try {
            outcome = (await setCustomCover(d, id, null)) ? 'Custom cover removed' : 'Library record not found';
          } catch (err) {
            console.warn('custom cover not removed:', err);
            outcome = `Custom cover not removed — the library could not be written: ${sanitizeErrMsg(err)}`;
          }
          await d.refresh();
          d.notify(outcome);
          resolve();
        },
        { confirmLabel: 'Remove', cancelLabel: 'Keep', destructive: true },
      );
    });
  }
  const file = await d.chooseImage();
  if (!file) return undefined;
  let cover;
  try {
    cover = await d.resize(file);
  } catch (err) {
    console.warn('custom cover not set:', err);
    return d.notify('Could not load that image — try a different file');
  }
  try {
    const stored = await setCustomCover(d, id, cover);
    if (!stored) return d.notify('Library record not found');
  } catch (err) {
    console.warn('custom cover not stored:', err);
    return d.notify(`Custom cover not set — the library could not be written: ${sanitizeErrMsg(err)}`);
  }
  d.notify('Custom cover set ✓');
  await d.refresh();
  return undefined;
}

export function libraryCountTip(n) {
  if (n === 0) return 'Your library';
  return n === 1 ? '1 book in library' : `${n} books in library`;
}

let databaseProblemReported = false;

/**
 * The header button's tooltip; a failed read leaves it as it was. Run at start, so a library
 * database that cannot be opened is reported here once, rather than showing as an empty library.
 */
export async function updateLibraryCount(countAll = libCount, { problem = libraryDatabaseProblem, tell = notify } = {}) {
  try {
    const count = await countAll();
    const button = document.getElementById('library-btn');
    if (!button) return;
    const tip = libraryCountTip(count);
    button.title = tip;
    // The header's own tooltip layer reads data-tip; keep both in step.
    if (button.hasAttribute('data-tip')) button.dataset.tip = tip;
  } catch {
    // the tooltip stays as it was
    const text = problem();
    if (text && !databaseProblemReported) {
      databaseProblemReported = true;
      tell(text);
    }
  }
}
