// The PDF loader: opens the bytes with the MuPDF engine, extracts the text page by page for the
// analysis and search, builds the contents list, fits the first page to the reading area and
// shows it. The document the pre-open check opened is the one the load shows, so the engine
// parses the file once; the page texts are read by the text workers in parallel (by this thread
// when they cannot start). Every engine object it makes is freed at once (pages, structured
// text) or by the reader's reset (the document): leaks in the WebAssembly heap are silent.

import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { updateStatus, tellDocumentShown } from '../../shell/status.js';
import { updateMenuState } from '../../shell/menu.js';
import { runNLP } from '../../analysis/run.js';
import { yieldToEventLoop } from '../../analysis/scheduler.js';
import { assemblePdfText, extractPdfPageTexts, pdfContents } from './pdf-chapters.js';
import { openPdfDocument, readPageText } from './pdf-page-text.js';
import { textPool, textWorkersReading } from './pdf-text-pool.js';
import { claimChecked, holdChecked, offerChecked, releaseChecked, stillWanted } from './pdf-checked-document.js';
import { pdfMetadataTitle } from '../titles.js';
import { neighbour } from '../neighbours.js';
import { renderPDFPage, abandonRenders, rehearsePageDraw } from './pdf-render.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { setBookTitle } from '../load-file.js';
import { holdForResume } from '../../reader/position-save.js';
import { currentNavigation, isCurrentNavigation } from '../../reader/navigation-stamp.js';
import { currentOpen } from '../open-token.js';

const EMPTY_FILE_MESSAGE = 'File appears to be empty.';
export const PDF_PASSWORD_MESSAGE = 'Error opening PDF: this PDF is password-protected';
const RESUME_DELAY_MS = 100;
const FIT_ZOOM_MIN = 0.4;
const FIT_ZOOM_MAX = 2.5;
const FIT_MARGIN_PX = 64;
const FIT_FALLBACK_WIDTH_PX = 760;

class PdfRefusal extends Error {}

// Marks on the page's performance timeline, one per step of an open, so where an open's time goes
// can be read back (the benchmark prints them).
export const PDF_OPEN_MARK = 'pdf-open:';
function markStep(step) {
  globalThis.performance?.mark?.(PDF_OPEN_MARK + step);
}

const PDF_SIGNATURE = [0x25, 0x50, 0x44, 0x46, 0x2d]; // "%PDF-"
const SIGNATURE_WINDOW = 1024;

/**
 * True when "%PDF-" appears in the first kilobyte, where readers tolerate leading junk. The engine
 * alone is not enough: it recognises images by their content and would show a PNG named .pdf.
 */
export function looksLikePdf(bytes) {
  const end = Math.min(bytes.length, SIGNATURE_WINDOW) - PDF_SIGNATURE.length;
  for (let at = 0; at <= end; at += 1) {
    if (PDF_SIGNATURE.every((b, k) => bytes[at + k] === b)) return true;
  }
  return false;
}

export const NOT_A_PDF_MESSAGE = 'Error opening PDF: the file is not a PDF document';

async function libraries() {
  return (await globalThis.window.librariesReady()) ?? {};
}

async function engine() {
  return (await libraries()).mupdf ?? globalThis.mupdf;
}

/** The text workers, made (and their engines loading) before they are first needed; or null. */
async function textWorkers(options) {
  const { pdfTextWorkerUrl, pdfEngineModule } = await libraries();
  const pool = textPool(pdfTextWorkerUrl, pdfEngineModule);
  pool?.start(options);
  return pool;
}

// The application script starts before the entry module has published the libraries: they are
// looked for every 50 ms, for at most 10 s.
const LIBRARIES_LOOK_EVERY_MS = 50;
const LIBRARIES_LOOKS = 200;

function whenLibrariesPublished() {
  return new Promise((resolve) => {
    let looks = 0;
    const look = () => {
      const ready = globalThis.window?.librariesReady;
      if (typeof ready === 'function') resolve(ready());
      else if ((looks += 1) < LIBRARIES_LOOKS) setTimeout(look, LIBRARIES_LOOK_EVERY_MS);
      else resolve(null);
    };
    look();
  });
}

/**
 * Makes the text workers as soon as the libraries are published, so that their engines
 * instantiate (from the page's compiled module) on their own threads while start-up goes on, and
 * has one of them warm its engine up (its code runs several times slower until it has been used
 * enough to be compiled) before the first PDF is opened. A PDF opened sooner makes the workers
 * itself.
 */
export function warmTextWorkersSoon({ whenPublished = whenLibrariesPublished } = {}) {
  Promise.resolve()
    .then(whenPublished)
    .then((published) => (published ? textWorkers({ warm: 1 }) : null))
    .catch((err) => console.warn('the PDF text workers could not start:', err));
}

/**
 * The refusal message for bytes the reader must not open in place of the current book, or null.
 * Run before the reset: an empty file, bytes the engine cannot read as a PDF and a
 * password-protected PDF are refused while the open book stays exactly as it was.
 */
export async function checkPDFBeforeOpen(bytes) {
  if (!bytes || bytes.byteLength === 0) return EMPTY_FILE_MESSAGE;
  if (!looksLikePdf(bytes)) return NOT_A_PDF_MESSAGE;
  markStep('check');
  textWorkers().catch(() => {});
  const mupdf = await engine();
  markStep('engine');
  let doc;
  try {
    doc = openPdfDocument(mupdf, bytes);
  } catch (err) {
    return `Error opening PDF: ${sanitizeErrMsg(err)}`;
  }
  let message;
  let held = null;
  try {
    if (doc.needsPassword()) message = PDF_PASSWORD_MESSAGE;
    else {
      // The workers start reading the text while this thread checks the first page.
      held = holdChecked(bytes, doc);
      held.reading = startReading(held);
      message = unreadablePagesMessage(doc);
    }
  } catch (err) {
    message = `Error opening PDF: ${sanitizeErrMsg(err)}`;
  }
  if (!message) offerChecked(held);
  else if (held) releaseChecked(held);
  else doc.destroy();
  markStep('checked');
  return message;
}

function startReading(held) {
  let count;
  try {
    count = held.doc.countPages();
  } catch {
    return null; // the check reports it
  }
  return count > 0 ? readInWorkers(held.bytes, count, () => stillWanted(held), (i) => readPageText(held.doc, i)) : null;
}

export const NO_PAGES_MESSAGE = 'Error opening PDF: the document has no pages';

/**
 * The refusal for a document the engine opened but cannot show, or null: a file cut off in the
 * middle (a truncated download) often opens after repair with no pages, or with a first page that
 * cannot be read, and would otherwise show as a blank reader offered for saving.
 */
export function unreadablePagesMessage(doc) {
  let count;
  try {
    count = doc.countPages();
  } catch (err) {
    return `Error opening PDF: ${sanitizeErrMsg(err)}`;
  }
  if (!(count > 0)) return NO_PAGES_MESSAGE;
  try {
    readPageText(doc, 0);
    return null;
  } catch (err) {
    return `Error opening PDF: ${sanitizeErrMsg(err)}`;
  }
}

/**
 * The page texts the text workers read from `bytes`: a store with every page they could read,
 * or null when the open was superseded meanwhile. Without workers, a store with none.
 */
async function readInWorkers(bytes, pageCount, isCurrent, readHere) {
  const pool = bytes ? await textWorkers().catch(() => null) : null;
  if (!pool) return { complete: pageCount === 0, texts: [] };
  return pool.extract(bytes, pageCount, { stillCurrent: isCurrent, readHere, pause: yieldToEventLoop });
}

/**
 * Whole text, page offsets and page-run chapters of `doc` into `state`; false when superseded.
 * With its `bytes` the text workers read the pages (or go on with `reading`, the reading the
 * pre-open check started); whatever they could not read is read here.
 */
export async function extractPDFText(doc, isCurrent = () => true, bytes = null, reading = null) {
  const pageCount = doc.countPages();
  const read = (await (reading ?? readInWorkers(bytes, pageCount, isCurrent, (i) => readPageText(doc, i)))) ?? { complete: false, texts: [] };
  if (!isCurrent()) return false;
  // Which thread read the text shows on the timeline: every page by the workers, or some here.
  markStep(read.complete ? 'workers' : 'page-thread');
  const result = read.complete
    ? assemblePdfText(pageCount, read.texts)
    : await extractPdfPageTexts(
        pageCount,
        (i) => (read.texts[i] !== undefined ? read.texts[i] : readPageText(doc, i)),
        { stillCurrent: isCurrent },
      );
  if (!result || !isCurrent()) return false;
  state.fullText = result.fullText;
  state.chapterTexts = result.chapterTexts;
  state.pdfPageOffsets = result.pdfPageOffsets;
  return true;
}

// Contents clicks go through navigation when it is there, so the page turn is recorded.
function goToPageFromContents(page) {
  const goToPage = globalThis.window?.goToPage;
  if (typeof goToPage === 'function') goToPage(page);
  else renderPDFPage(page);
}

function contentsItem(className, page) {
  const item = document.createElement('div');
  item.className = className;
  if (page !== null) {
    item.addEventListener('click', () => goToPageFromContents(page));
  } else {
    item.style.cursor = 'default';
  }
  return item;
}

/** Outline rows (already flattened with their level classes) into `container`. */
export function renderOutline(items, container) {
  for (const row of items) {
    const item = contentsItem(row.className, row.page);
    item.textContent = row.title;
    container.appendChild(item);
  }
}

/** Fills `toc-list` from the outline, or with evenly spaced pages when there is none. */
export function buildPDFTOC(doc) {
  const list = document.getElementById('toc-list');
  if (!list) return;
  list.replaceChildren();
  const outline = doc.loadOutline();
  const contents = pdfContents(outline, state.totalPages);
  if (contents.kind === 'outline') {
    renderOutline(contents.entries, list);
    return;
  }
  for (const { label, page } of contents.entries) {
    const item = contentsItem('toc-item', page);
    const text = document.createElement('span');
    text.textContent = label;
    const number = document.createElement('span');
    number.className = 'toc-pg';
    number.textContent = String(page);
    item.append(text, number);
    list.appendChild(item);
  }
}

function applyMetadataTitle(doc, mupdf) {
  try {
    const title = pdfMetadataTitle(doc.getMetaData(mupdf.Document.META_INFO_TITLE ?? 'info:Title'));
    if (title) setBookTitle(title);
  } catch {
    // a document without readable metadata keeps the cleaned file name
  }
}

// Between and beside the pages of a spread: the reading area's three 12 px gaps.
const SPREAD_GAPS_PX = 36;

function pageWidthOf(doc, index) {
  const page = doc.loadPage(index);
  try {
    const [x0, , x1] = page.getBounds();
    return x1 - x0;
  } finally {
    page.destroy?.();
  }
}

function fitFirstPage(doc) {
  let page;
  try {
    page = doc.loadPage(0);
    const [x0, , x1] = page.getBounds();
    // In the two-page spread the first two pages are shown side by side: both must fit.
    const second = state.spreadMode && doc.countPages() > 1 ? pageWidthOf(doc, 1) : 0;
    const width = x1 - x0 + second;
    const area = document.getElementById('canvas-area');
    const areaWidth = area?.clientWidth || area?.offsetWidth || FIT_FALLBACK_WIDTH_PX;
    const gaps = second > 0 ? SPREAD_GAPS_PX : 0;
    if (width > 0 && areaWidth > 0) {
      state.zoom = Math.min(FIT_ZOOM_MAX, Math.max(FIT_ZOOM_MIN, (areaWidth - FIT_MARGIN_PX - gaps) / width));
      // The page stays fitted to the width until the user zooms by hand.
      state._fitWidthOn = true;
      const label = document.getElementById('zoom-val');
      if (label) label.textContent = `${Math.round(state.zoom * 100)}%`;
    }
  } catch (err) {
    console.warn('fit to width failed:', err);
  } finally {
    page?.destroy();
  }
}

// Reading the area's width below forces the layout these frames are waited for, so a frame that
// lags far behind (a busy or software compositor can hold one back for half a second while the
// script thread sits idle) is not waited for longer than a few normal frames.
const FRAME_WAIT_CAP_MS = 50;

function nextFrame() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, FRAME_WAIT_CAP_MS);
    requestAnimationFrame(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function showPageCount(total) {
  const label = document.getElementById('page-total');
  if (label) label.textContent = `/ ${total}`;
  const input = document.getElementById('page-input');
  if (input) {
    input.max = String(total);
    input.value = '1';
  }
}

function endOpen() {
  updateStatus();
  tellDocumentShown(currentOpen());
  neighbour('loadSessions')();
  updateMenuState();
  neighbour('restoreHighlights')();
  if (state._pendingLibrarySave) neighbour('showSavePrompt')();
}

/**
 * Opens `bytes` as the current book. Resolves when the first page is shown or the failure was
 * reported. `resumePage` (a library record's last page, or a promise of it) is shown 100 ms after
 * page 1. A superseded open stops at its next wait without touching anything.
 */
export async function loadPDF({ bytes, isCurrent = () => true, resumePage = null }) {
  let doc = null;
  try {
    markStep('load');
    const mupdf = await engine();
    if (!isCurrent()) return;
    setLoadMsg('Parsing PDF…', 20);
    showReaderMode('pdf');
    abandonRenders();

    if (!looksLikePdf(bytes)) throw new PdfRefusal(NOT_A_PDF_MESSAGE);
    const held = claimChecked(bytes, isCurrent);
    doc = held?.doc ?? openPdfDocument(mupdf, bytes);
    if (doc.needsPassword()) throw new PdfRefusal(PDF_PASSWORD_MESSAGE);
    state.pdfDoc = doc;
    const owned = doc;
    doc = null; // the reset frees it from here on
    state.totalPages = owned.countPages();
    state.currentPage = 1;
    showPageCount(state.totalPages);

    markStep('opened');
    setLoadMsg('Extracting text…', 40);
    const extraction = extractPDFText(owned, isCurrent, bytes, held?.reading);
    // While the text is read page 1 is drawn once, unseen, so that its real render runs warm
    // once the text and the analysis are done; but not while the workers read: they hold every
    // other core, and a draw beside them only slows the reading that page 1 waits for.
    rehearsePageDraw(owned, 0, state.zoom, {
      stillWanted: () => isCurrent() && state.pdfDoc === owned && !textWorkersReading(),
    });
    if (!(await extraction)) return;
    markStep('text');

    applyMetadataTitle(owned, mupdf);
    setLoadMsg('Building contents…', 60);
    buildPDFTOC(owned);
    markStep('contents');

    setLoadMsg('Running analysis…', 75);
    try {
      // The analysis normally waits before starting so that a book already on screen is not
      // slowed by it; here the page is shown only after it, so the wait would only delay it.
      await runNLP(state, { isCurrent, delay: 0 });
    } catch (err) {
      console.error('analysis failed:', err);
    }
    if (!isCurrent()) return;
    markStep('analysis');

    // The library's look-ups that give the resume page ran while the text was read.
    const resumeAt = holdForResume(state, await resumePage, state.totalPages);
    if (!isCurrent()) return;

    setLoadMsg('Rendering page…', 88);
    // The pages can be turned from the moment the overlay goes: a page the user (or a script)
    // asks for from then on stays, and neither the first page nor the stored one is drawn over it.
    const handedOver = currentNavigation();
    hideLoading();
    await nextFrame();
    await nextFrame();
    if (!isCurrent()) return;
    markStep('frames');
    fitFirstPage(owned);
    // Drawn at the fitted zoom all the same: the page the user turned to, else page 1.
    await renderPDFPage(isCurrentNavigation(handedOver) ? 1 : state.currentPage);
    if (!isCurrent()) return;
    markStep('shown');
    endOpen();
    if (resumeAt > 1) {
      setTimeout(() => {
        if (isCurrent() && isCurrentNavigation(handedOver)) goToPageFromContents(resumeAt);
      }, RESUME_DELAY_MS);
    }
  } catch (err) {
    doc?.destroy();
    if (!isCurrent()) return;
    hideLoading();
    showDropZone();
    notify(err instanceof PdfRefusal ? err.message : `Error opening PDF: ${sanitizeErrMsg(err)}`);
  }
}
