// The library store's set-up: hands its operations to the shell, to document opening and to the
// reading view, and registers its start-up steps. Importing this module does nothing by itself.

import { provide } from '../shell/providers.js';
import { registerStartupStep, settingsRestored } from '../shell/startup.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { connectNeighbour } from '../reader/neighbours.js';
import {
  TavroDB,
  getNativeDb,
  _libRowToRecord,
  libGet,
  libPut,
  libGetAll,
  libGetAllSummaries,
  libGetRecent,
  libGetSummariesByIds,
  libFindByFingerprint,
  libDelete,
  libClear,
  libUpdate,
} from './db.js';
import { bookId, computeContentHash, getBestBookKey } from './identity.js';
import { TavroStorage, TavroFiles, _sessionFileCache } from './storage.js';
import { extractCover, generateColorCover, cropToDataUrl, COVER_PALETTES, hashCode } from './covers.js';
import { saveToLibrary, saveCurrentToLib, saveCurrentToLibAs, updateLibraryProgress, getDefaultStorage } from './save.js';
import { showSavePrompt, showSavePromptManual, dismissSavePrompt, confirmSave, setDefaultStorage, updateStorageUI } from './save-prompt.js';
import { openFromLibrary, takePendingSelection, restoreBytesToDisk } from './reopen.js';
import { checkStorageHealth } from './health.js';
import { libChangeStorage } from './storage-switch.js';

/** Names the page's markup and the other page scripts reach on the window. */
export const LIBRARY_PAGE_NAMES = Object.freeze({
  TavroDB,
  TavroStorage,
  TavroFiles,
  _sessionFileCache,
  getNativeDb,
  _libRowToRecord,
  libGet,
  libPut,
  libGetAll,
  libGetAllSummaries,
  libDelete,
  libClear,
  libUpdate,
  bookId,
  computeContentHash,
  getBestBookKey,
  extractCover,
  generateColorCover,
  cropToDataUrl,
  COVER_PALETTES,
  hashCode,
  saveToLibrary,
  saveCurrentToLib,
  saveCurrentToLibAs,
  confirmSave,
  showSavePrompt,
  showSavePromptManual,
  dismissSavePrompt,
  getDefaultStorage,
  setDefaultStorage,
  updateStorageUI,
  updateLibraryProgress,
  openFromLibrary,
  checkStorageHealth,
  libChangeStorage,
});

// A neighbour table that does not (yet) name an operation is skipped: the library still works for
// every caller that does know it.
function offer(install, name, operation) {
  try {
    install(name, operation);
  } catch (err) {
    console.warn(`library operation ${name} not connected:`, err.message);
  }
}

// The loader's repair of a record whose book file went missing: writes the bytes and marks the
// record it is given (which the loader then stores).
function saveBookFile(record, bytes, mode = 'local') {
  return TavroStorage.saveFile(record, bytes, mode);
}

export function initLibrary() {
  provide('libGet', libGet);
  provide('TavroStorage', TavroStorage);

  for (const [name, operation] of Object.entries({
    libGet,
    libFindByFingerprint,
    libPut,
    libUpdate,
    saveBookFile,
    showSavePrompt,
    dismissSavePrompt,
    takePendingSelection,
  })) {
    offer(provideNeighbour, name, operation);
  }
  for (const [name, operation] of Object.entries({ updateLibraryProgress, libGet, libGetRecent, libGetSummariesByIds, openFromLibrary })) {
    offer(connectNeighbour, name, operation);
  }

  registerStartupStep('updateStorageUI', () => updateStorageUI());
  registerStartupStep('checkStorageHealth', () => checkStorageHealth());
  // The database opens (on a first run: is created) while the start-up steps wait their 300 ms,
  // rather than when the first of them reads it. A failure here is the steps' to report.
  settingsRestored.then(() => (globalThis.TavroNative ? getNativeDb() : null)).catch(() => {});
}

export { takePendingSelection, restoreBytesToDisk };
