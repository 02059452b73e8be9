// The adapters for book bytes: `TavroStorage` keeps a library book's bytes as its native book file,
// `TavroFiles` picks a book through the native open dialog, and `_sessionFileCache` remembers every
// file opened during the run so that a location-only book reopens without asking again.

import { sessionFileCache } from '../documents/neighbours.js';
import { asUint8, fileNameFromPath, pickFileThrough } from '../documents/native-picker.js';

export { fileNameFromPath };

function nativeBridge() {
  const bridge = globalThis.TavroNative;
  if (!bridge) throw new Error('The native bridge is not available');
  return bridge;
}

function byteLength(bytes) {
  return bytes ? (bytes.byteLength ?? bytes.length ?? 0) : 0;
}

export function createTavroStorage(getBridge = nativeBridge) {
  return {
    /**
     * "local" with bytes writes the book file and marks the record whole-file; "locate" marks it
     * location only; "local" without bytes leaves the record as it was. The caller stores it.
     */
    async saveFile(record, bytes, mode) {
      if (mode === 'locate') {
        record.needsReopen = true;
        record._nativeFs = false;
        return record;
      }
      if (mode === 'local' && byteLength(bytes) > 0) {
        await getBridge().invoke('book_save', { id: record.id, bytes: asUint8(bytes) });
        record.needsReopen = false;
        record._nativeFs = true;
      }
      return record;
    },
    /** The stored bytes of a whole-file record, else null (without asking the host). */
    async loadFile(record) {
      if (!record?._nativeFs) return null;
      const bytes = await getBridge().invoke('book_load', { id: record.id });
      return bytes ? asUint8(bytes) : null;
    },
    /** Removes the book file of a whole-file record; a missing file or any failure is ignored. */
    async deleteFile(record) {
      if (!record?._nativeFs) return;
      try {
        await getBridge().invoke('book_delete', { id: record.id });
      } catch (err) {
        console.warn('book file not removed:', err);
      }
    },
  };
}

export function createTavroFiles(getBridge = nativeBridge) {
  return {
    /**
     * The picked book as a File, or null when the user cancels. A backup file (tavro) picked
     * through the default filter goes to the backup import, as any opening of one does.
     */
    async openPicker(options = {}) {
      return pickFileThrough(getBridge(), options.filters);
    },
  };
}

export const TavroStorage = createTavroStorage();
export const TavroFiles = createTavroFiles();

/**
 * Files opened during this run, by library id, tab id and name-and-size id; never stored. It is
 * the very map the loader fills, so a book it read can be reopened from here.
 */
export const _sessionFileCache = sessionFileCache;

export function cacheSessionFile(key, file, ab = null) {
  if (key && file) _sessionFileCache.set(key, { file, ab: ab ?? null });
}
