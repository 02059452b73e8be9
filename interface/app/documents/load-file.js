// `loadFile`, the single way in for every document: it refuses oversized and unknown files, tears
// down the open book, derives a first title, links the book to its library record, reads the
// bytes and hands them to the loader of their kind. Each open holds a token; every continuation
// after a wait checks it, so a superseded open never touches the reader, the overlay or the library.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { showLoading, hideLoading, isLoadingShown } from '../shell/loading.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { updateMenuState } from '../shell/menu.js';
import { checkOpenableFile } from './file-types.js';
import { resolveBookTitle } from './titles.js';
import { beginOpen, isCurrentOpen, createSupersedeSequence } from './open-token.js';
import { loaderFor } from './loaders.js';
import { neighbour, bookId, computeContentHash, sessionFileCache } from './neighbours.js';
import { abandonRenders, removeShownPages } from './pdf/pdf-render.js';
import { showDropZone } from './reading-surface.js';
import { keepMarksOnlyFor, dropMarksOf, dropDownloadMarks } from './download-marks.js';

export const READ_FAILED_MESSAGE = 'Could not read file — it may be locked or corrupted.';
export const EMPTY_FILE_MESSAGE = 'File appears to be empty.';
export const BYTES_RESTORED_MESSAGE = 'Bytes restored to disk — future opens will skip the picker';
const NO_LOADER_MESSAGE = 'This kind of document cannot be opened in this build.';
const TOC_PLACEHOLDER = 'Open a book to see the table of contents';

// Checks a kind may run on the bytes before the reset, so that a file refused there (a
// password-protected PDF, a damaged archive) leaves the open book exactly as it was. They run in
// the order registered; the first message wins. check(bytes) -> message | null (or a promise).
const preOpenChecks = new Map();

export function registerPreOpenCheck(fileType, check) {
  if (typeof check !== 'function') throw new TypeError('a pre-open check must be a function');
  preOpenChecks.set(fileType, [...(preOpenChecks.get(fileType) ?? []), check]);
}

async function runPreOpenChecks(checks, bytes) {
  for (const check of checks) {
    // A check that fails in itself refuses nothing: the loader reports what is wrong.
    const message = await Promise.resolve()
      .then(() => check(bytes))
      .catch((err) => {
        console.warn('pre-open check failed:', err);
        return null;
      });
    if (message) return message;
  }
  return null;
}

/** What the pre-open checks of `fileType` say of `bytes` (null: nothing); a bundle's book is checked so. */
export function preOpenProblem(fileType, bytes) {
  return runPreOpenChecks(preOpenChecks.get(fileType) ?? [], bytes);
}

// Steps of other parts of the reader that must run in every reset (a comic page's image address).
const resetSteps = [];

export function registerResetStep(step) {
  if (typeof step !== 'function') throw new TypeError('a reset step must be a function');
  resetSteps.push(step);
}

// The files asked to be opened, newest last: a pre-open check still reading or checking when a
// newer file is asked for gives up. Apart from the open token, so that checking a file that may
// be refused never cancels the unfinished open of the book on screen.
const openRequests = createSupersedeSequence();

/** Sets the display title: `title`, or the cleaned file name when it is empty. */
export function setBookTitle(title) {
  state.bookTitle = resolveBookTitle(title, state.fileName);
  const el = document.getElementById('book-title');
  if (el) el.textContent = state.bookTitle;
}

function quietly(label, step) {
  try {
    const outcome = step();
    if (outcome && typeof outcome.catch === 'function') outcome.catch(() => {});
  } catch (err) {
    console.warn(`${label} failed:`, err);
  }
}

function byId(id) {
  return document.getElementById(id);
}

function setShown(el, shown, display = 'block') {
  if (el) el.style.display = shown ? display : 'none';
}

function resetChrome() {
  const pageInput = byId('page-input');
  if (pageInput) pageInput.value = '1';
  const total = byId('page-total');
  if (total) total.textContent = '/ —';
  const bar = byId('progress-bar');
  if (bar) bar.style.width = '0%';
  const pct = byId('stat-pct');
  if (pct) pct.textContent = '0%';
  const words = byId('stat-words');
  if (words) words.textContent = '—';
  for (const id of ['stat-session', 'stat-pace', 'stat-ld', 'stat-ttr']) setShown(byId(id), false);
  const toc = byId('toc-list');
  if (toc) {
    const placeholder = document.createElement('div');
    placeholder.textContent = TOC_PLACEHOLDER;
    placeholder.style.cssText = 'text-align:center;font-size:12px;color:var(--ink4);padding:20px';
    toc.replaceChildren(placeholder);
  }
  setShown(byId('panel-empty'), true);
  setShown(byId('panel-content'), false);
  setShown(byId('themes-loading'), true);
  setShown(byId('themes-content'), false);
  for (const id of ['kw-list', 'ent-list', 'search-results']) byId(id)?.replaceChildren();
  const count = byId('search-count');
  if (count) count.textContent = '';
}

function resetSurface() {
  const area = byId('canvas-area');
  removeShownPages();
  for (const id of ['epub-container', 'txt-viewer']) {
    const el = byId(id);
    el?.replaceChildren();
    setShown(el, false);
  }
  state.txtPages = [];
  state.txtCurrentPage = 1;
  if (area) {
    area.style.removeProperty('padding');
    area.style.removeProperty('overflow');
    area.style.removeProperty('align-items');
  }
}

/**
 * Tears down the open book. The session and the pending position save are settled first, while
 * they can still see which book was open. `{ keepBundle }` keeps a received bundle's annotations
 * for the open the bundle import starts for its own book.
 */
export function resetReader({ keepBundle = false } = {}) {
  // Any continuation of an earlier open must stop here, even when no new open follows.
  beginOpen();
  quietly('stopping read-aloud', () => neighbour('ttsStop')());
  quietly('flushing the reading position', () => neighbour('flushPendingPositionSave')());
  quietly('ending the session', () => neighbour('endSession')());
  clearInterval(state._sessionTimer);
  state._sessionTimer = null;
  state._sessionStart = null;
  state._pageTimes = [];

  state._pendingLibrarySave = null;
  state._lastPendingSave = null;
  state._libId = null;
  state._resumeTarget = null;
  state._pendingLibraryId = null;
  state.currentFile = null;
  state.currentAB = null;
  state._contentHash = null;

  state.currentSelection = null;
  state._pendingHighlightColor = null;
  state._pendingNoteMode = false;
  quietly('disarming annotations', () => neighbour('updateAnnotationBtnArmed')(null));
  quietly('closing search', () => neighbour('closeSearch')());
  quietly('closing the save prompt', () => neighbour('dismissSavePrompt')());

  try {
    state._epubResizeObserver?.disconnect();
  } catch {
    // already gone
  }
  state._epubResizeObserver = null;
  for (const field of ['epubRendition', 'epubBook']) {
    try {
      state[field]?.destroy?.();
    } catch {
      // a half-open EPUB may fail to tear down; it is dropped all the same
    }
    state[field] = null;
  }
  try {
    state.pdfDoc?.destroy?.();
  } catch {
    // freeing twice or after an engine fault: nothing more to free
  }
  state.pdfDoc = null;

  state.currentPage = 1;
  state.totalPages = 0;
  state.fullText = '';
  state.bookTitle = '';
  state._cachedWordCount = null;
  state.chapterTexts = [];
  state._sectionStarts = null;
  state._docxHtml = null;
  state.pdfPageOffsets = [];
  state._cbzFiles = null;
  state._cbzZip = null;
  state._cbzCoverDataUrl = null;
  if (!keepBundle) {
    state._pendingTvbSource = null;
    state._tvbSandboxAnnotations = null;
    state._tvbSandboxIntegrated = false;
    byId('tvb-sandbox-banner')?.remove();
  }
  state.nlp = null;
  state.searchResults = [];
  state._tocLabelMap = {};
  abandonRenders();
  for (const step of resetSteps) quietly('a reset step', step);
  resetSurface();
  resetChrome();
}

/** The pending-open context a caller set for this one open, taken and cleared. */
function takeOpenContext() {
  const context = {
    resumePage: state._resumePage,
    repairId: state._needsAutoSaveToDisk,
    keepBundle: Boolean(state._tvbOwnBookOpen),
  };
  state._resumePage = null;
  state._needsAutoSaveToDisk = null;
  state._tvbOwnBookOpen = false;
  return context;
}

function failOpen(message) {
  dropDownloadMarks();
  hideLoading();
  showDropZone();
  notify(message);
}

// A file made from bytes the host read keeps them (`_readBytes`); they serve while whole (a loader
// that hands its buffer to a worker leaves it empty, and the file is then read back).
async function readBytes(file) {
  const kept = file?._readBytes;
  if (kept instanceof Uint8Array && kept.byteLength === file.size) return kept;
  const buffer = await file.arrayBuffer();
  return new Uint8Array(buffer);
}

// Resolves to the library record found under the name-and-size id (null when none, or when a
// newer open has taken over).
function lookUpByNameAndSize(id, isCurrent) {
  return Promise.resolve()
    .then(() => neighbour('libGet')(id))
    .then((record) => {
      if (!record || !isCurrent()) return null;
      state._libId = id;
      updateMenuState();
      return record;
    })
    .catch(() => null);
}

// A library book resumes at its stored page however its file arrives (the library, Open, a drop,
// the launch file): without a page from the caller, the page is the one of the record found.
async function pageToResumeAt(context, knownRecord) {
  if (context.resumePage) return context.resumePage;
  const record = await knownRecord;
  const page = Math.floor(Number(record?.lastPage));
  return page > 1 ? page : null;
}

// A renamed copy of a library book is known by its fingerprint alone: when neither the caller nor
// the name-and-size look-up gave a page, the record with the same fingerprint gives it.
async function pageOfFingerprintMatch(bytes) {
  try {
    const hash = await computeContentHash(bytes);
    const match = hash ? await neighbour('libFindByFingerprint')(hash) : null;
    const page = Math.floor(Number(match?.lastPage));
    return page > 1 ? page : null;
  } catch {
    return null;
  }
}

function lookUpByFingerprint(bytes, isCurrent) {
  Promise.resolve()
    .then(() => computeContentHash(bytes))
    .then(async (hash) => {
      if (!hash || !isCurrent()) return;
      state._contentHash = hash;
      // Annotations made under the provisional key move to the fingerprint at once.
      quietly('re-keying annotations', () => neighbour('rekeyAnnotations')());
      if (state._libId) return;
      const match = await neighbour('libFindByFingerprint')(hash);
      if (!isCurrent() || state._libId || !match?.id) return;
      state._libId = match.id;
      updateMenuState();
    })
    .catch(() => {});
}

// Stores the bytes again for a record whose stored file went missing, but only when this open is
// that record's book: another book's bytes must never be filed under it. The record is changed
// through the library's one read-change-write path, so a save running meanwhile is not undone.
function repairStoredFile(repairId, id, bytes, isCurrent) {
  if (!repairId || repairId !== id) return;
  Promise.resolve()
    .then(() =>
      neighbour('libUpdate')(repairId, async (record) => {
        if (!record || !isCurrent()) return null;
        return neighbour('saveBookFile')({ ...record }, bytes, 'local');
      }),
    )
    .then((stored) => {
      if (stored?._nativeFs) notify(BYTES_RESTORED_MESSAGE);
    })
    .catch((err) => console.warn('restoring the stored file failed:', err));
}

function keepForSession(file, bytes, id) {
  state._pendingLibrarySave = { file, ab: bytes };
  state.currentFile = file;
  state.currentAB = bytes;
  state._contentHash = null;
  sessionFileCache.set(id, { file, ab: bytes });
}

function startLoader(fileType, args) {
  const load = loaderFor(fileType);
  if (!load) {
    failOpen(NO_LOADER_MESSAGE);
    return;
  }
  Promise.resolve()
    .then(() => load({ ...args, fileType }))
    .catch((err) => {
      if (args.isCurrent()) failOpen(`Error opening file: ${sanitizeErrMsg(err)}`);
    });
}

// A visible ASCII character (a byte 0x21–0x7E is always one character in UTF-8) settles it without
// decoding; the loader decodes the text once, later. Only a file without any is decoded here.
function isBlankText(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes.buffer ?? bytes, bytes.byteOffset ?? 0, bytes.byteLength);
  for (let i = 0; i < view.length; i += 1) {
    if (view[i] > 0x20 && view[i] < 0x7f) return false;
  }
  return new TextDecoder('utf-8').decode(view).trim() === '';
}

async function continueWithBytes({ file, fileType, bytes, context, isCurrent, knownRecord }) {
  const id = bookId(file.name, file.size);
  if (fileType === 'tvb') {
    try {
      await neighbour('loadTvbBundle')(bytes, file);
    } catch (err) {
      if (isCurrent()) failOpen(`.tvb error: ${sanitizeErrMsg(err)}`);
    }
    return;
  }
  if (!bytes || bytes.byteLength === 0 || (fileType === 'txt' && isBlankText(bytes))) {
    failOpen(EMPTY_FILE_MESSAGE);
    return;
  }
  const resumeLater = resumePageOf(context, knownRecord, fileType, bytes);
  // The PDF loader goes on with the document its pre-open check opened, and with the text workers'
  // reading of it, only if it claims them in this turn: it waits for its resume page itself, just
  // before its first page. The other loaders start at their resume page.
  const resumePage = fileType === 'pdf' ? resumeLater : await resumeLater;
  if (!isCurrent()) return;
  keepForSession(file, bytes, id);
  repairStoredFile(context.repairId, id, bytes, isCurrent);
  if (fileType !== 'txt') lookUpByFingerprint(bytes, isCurrent);
  startLoader(fileType, { file, bytes, isCurrent, resumePage });
}

async function resumePageOf(context, knownRecord, fileType, bytes) {
  const resumePage = await pageToResumeAt(context, knownRecord);
  // Plain text keeps its annotations under the library or name-and-size id: no fingerprint.
  if (!resumePage && fileType !== 'txt' && !(await knownRecord)) return pageOfFingerprintMatch(bytes);
  return resumePage;
}

/** Resets, titles and shows the overlay: the synchronous part of an accepted open. */
function beginAcceptedOpen(file, fileType, context) {
  resetReader({ keepBundle: context.keepBundle });
  keepMarksOnlyFor(file);
  const token = beginOpen();
  const isCurrent = () => isCurrentOpen(token);
  state.fileName = file.name;
  state.fileType = fileType;
  setBookTitle('');
  byId('drop-zone')?.classList.add('hidden');
  showLoading('Opening file…', 0);
  const knownRecord = lookUpByNameAndSize(bookId(file.name, file.size), isCurrent);
  return { isCurrent, knownRecord };
}

/**
 * Opens `file` (anything with `name`, `size` and `arrayBuffer()`). Returns at once; the reading
 * and loading go on by themselves and report their failures by notice.
 */
export function loadFile(file) {
  const checked = checkOpenableFile(file);
  if (checked.message) {
    dropMarksOf(file);
    notify(checked.message);
    return;
  }
  const { fileType } = checked;
  // A backup file is merged into the library by the backup dialog; the open book stays open.
  if (fileType === 'tavro') {
    Promise.resolve()
      .then(() => neighbour('importTavroFile')(file))
      .catch((err) => notify(`.tavro error: ${sanitizeErrMsg(err)}`));
    return;
  }
  // A kind this build cannot show is refused like an unknown one: the open book stays.
  if (fileType !== 'tvb' && !loaderFor(fileType)) {
    dropMarksOf(file);
    notify(NO_LOADER_MESSAGE);
    return;
  }
  // From here on this file is the one asked for: an older file still being checked gives up.
  const request = openRequests.begin();
  const context = takeOpenContext();
  const checks = preOpenChecks.get(fileType);
  if (!checks?.length) {
    const { isCurrent, knownRecord } = beginAcceptedOpen(file, fileType, context);
    readBytes(file).then(
      (bytes) => isCurrent() && continueWithBytes({ file, fileType, bytes, context, isCurrent, knownRecord }),
      () => isCurrent() && failOpen(READ_FAILED_MESSAGE),
    );
    return;
  }
  // A kind with pre-open checks reads its bytes while the old book is still open; the overlay
  // shows meanwhile, and a refusal (or a failed read) takes it away again and changes nothing
  // else, so a bad file never costs the reader the book it had open.
  const stillAsked = () => openRequests.isCurrent(request);
  const overlayWasUp = isLoadingShown();
  showLoading('Opening file…', 0);
  readBytes(file)
    .then(async (bytes) => ({ bytes, message: await runPreOpenChecks(checks, bytes) }))
    .then(
      ({ bytes, message }) => {
        if (!stillAsked()) return;
        if (message) {
          dropMarksOf(file);
          refuseBeforeOpen(message, overlayWasUp);
          return;
        }
        const { isCurrent, knownRecord } = beginAcceptedOpen(file, fileType, context);
        continueWithBytes({ file, fileType, bytes, context, isCurrent, knownRecord });
      },
      () => {
        if (!stillAsked()) return;
        dropMarksOf(file);
        refuseBeforeOpen(READ_FAILED_MESSAGE, overlayWasUp);
      },
    );
}

// The overlay goes, unless the book on screen was itself still opening (its loader hides it).
function refuseBeforeOpen(message, overlayWasUp) {
  if (!overlayWasUp) hideLoading();
  notify(message);
}
