// What opening a document needs from subsystems that come later: the library store and its
// storage adapter, the save prompt, reading sessions, annotations, read aloud, in-book search and
// bundle import. Each entry starts as a stand-in that does nothing and reports nothing done (no
// record found, nothing stored); the subsystem that owns the operation installs its own with
// `provideNeighbour` from its init function. 
import { state } from '../shell/state.js';

const NOT_AVAILABLE = 'is not connected';

// Book identity belongs to the library store; opening a document needs it before the library exists.
export { bookId, computeContentHash } from '../library/identity.js';

export const sessionFileCache = new Map();

const noop = () => undefined;

const STAND_INS = {
  // Library store: without it no record exists, so nothing is linked and nothing is stored.
  libGet: async () => null,
  libFindByFingerprint: async () => null,
  libPut: async () => {
    throw new Error(`library store ${NOT_AVAILABLE}`);
  },
  // The library's read-change-write of one record: without the store there is nothing to change.
  libUpdate: async () => null,
  saveBookFile: async () => {
    throw new Error(`book storage ${NOT_AVAILABLE}`);
  },
  showSavePrompt: noop,
  dismissSavePrompt: noop,
  // A file picked for a pending library record: without the library there is no record to match, so
  // the pending link is dropped rather than honoured on trust.
  takePendingSelection: async () => {
    state._pendingLibraryId = null;
    state._pendingResumePage = null;
    return null;
  },
  // Reading record.
  endSession: noop,
  loadSessions: noop,
  // Navigation's delayed save of the reading position, flushed before the reader resets.
  flushPendingPositionSave: noop,
  // Annotations.
  updateAnnotationBtnArmed: noop,
  restoreHighlights: noop,
  rekeyAnnotations: noop,
  applyTxtHighlights: noop,
  renderMarginMarks: noop,
  // Read aloud: `isSpeaking` answers whether a page change must stop speech.
  ttsStop: noop,
  isSpeaking: () => false,
  // In-book search.
  closeSearch: noop,
  paintPDFSearchHighlights: noop,
  // Bundle import: refuses rather than pretending the bundle was read.
  loadTvbBundle: async () => {
    throw new Error(`bundle import ${NOT_AVAILABLE}`);
  },
  // Backup import: a .tavro file is merged into the library, never opened as a book.
  importTavroFile: async () => {
    throw new Error(`backup import ${NOT_AVAILABLE}`);
  },
};

const installed = new Map();

/** Installs the real operation for `name`; a later call replaces an earlier one. */
export function provideNeighbour(name, operation) {
  if (!Object.hasOwn(STAND_INS, name)) throw new Error(`opening does not call an operation named "${name}"`);
  if (typeof operation !== 'function') throw new TypeError(`"${name}" is not a function`);
  installed.set(name, operation);
}

/** Puts the stand-in back (tests, and a subsystem that is torn down). */
export function withdrawNeighbour(name) {
  installed.delete(name);
}

/** The operations still served by their stand-in: after start-up, none. */
export function standInsInUse() {
  return Object.keys(STAND_INS).filter((name) => !installed.has(name));
}

/** The operation to call for `name`: the installed one, else its stand-in. */
export function neighbour(name) {
  const operation = installed.get(name) ?? STAND_INS[name];
  if (!operation) throw new Error(`opening does not call an operation named "${name}"`);
  return operation;
}
