// The reader's page turns, zoom, spread and progress on the page: the one set of turn operations
// every caller uses (toolbar, keys, palette, text-page footer, contents, notes, search), the
// extension point that runs before previous/next (read aloud stops speech there), and the
// progress line with the delayed save of the position into the library record.

import { state, isTextPaged } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { setFontSize } from '../shell/appearance.js';
import { drawerFor } from './page-drawers.js';
import { applyComicZoom, comicFitWidth } from './comic-zoom.js';
import { callNeighbour } from './neighbours.js';
import { createPositionSaver, appendPageVisit, positionMayBeSaved } from './position-save.js';
import { beginNavigation, renditionCanStep } from './navigation-stamp.js';
import { epubRecordTarget } from '../annotations/epub-record-place.js';
import {
  createPageTurner,
  createTurnHooks,
  zoomStep,
  zoomLabel,
  fitWidthAction,
  fitWidthZoom,
  spreadToggle,
  progressPercent,
  FIT_TEXT_NOTICE,
} from './navigation.js';

const byId = (id) => document.getElementById(id);

export const HIGHLIGHT_SCROLL_DELAY_MS = 120;
const EPUB_DISPLAY_FALLBACK_MS = 200;
const EPUB_REPAINT_AGAIN_MS = 250;
const EPUB_MARK_SCROLL_MS = 500;

// Drawers may be asynchronous; a failed drawing is the drawer's to report, never the caller's.
function draw(fileType, page) {
  const drawer = drawerFor(fileType);
  if (typeof drawer !== 'function') return;
  try {
    const outcome = drawer(page);
    if (outcome && typeof outcome.catch === 'function') outcome.catch((err) => console.error('page drawing failed:', err));
  } catch (err) {
    console.error('page drawing failed:', err);
  }
}

function epubSpineHrefs() {
  const items = state.epubBook?.spine?.spineItems;
  return Array.isArray(items) ? items.map((item) => item?.href) : [];
}

function snapshot() {
  const rendition = state.epubRendition;
  return {
    fileType: state.fileType,
    hasPdf: Boolean(state.pdfDoc),
    hasRendition: Boolean(rendition),
    epubSectionBefore: rendition ? renditionCanStep(rendition, 'prev') : false,
    epubSectionAfter: rendition ? renditionCanStep(rendition, 'next') : false,
    currentPage: Number(state.currentPage) || 1,
    totalPages: Number(state.totalPages) || 0,
    spreadMode: Boolean(state.spreadMode),
    spineHrefs: epubSpineHrefs(),
  };
}

const turnHooks = createTurnHooks();

// A page the user or a caller asks for wins over every late step still pending for an older one,
// and the page it leads to is the reader's position to save, whatever page an open meant to resume.
// Only a request with somewhere to go counts: ← on the first page, → on the last or a page box left
// empty moves nothing, and so leaves the open's own steps (its first or stored page) to go on.
function askedForNavigation() {
  beginNavigation();
  state._resumeTarget = null;
}

const turner = createPageTurner({
  snapshot,
  onMove: askedForNavigation,
  recordPageTurn: () => callNeighbour('recordPageTurn'),
  hooks: turnHooks,
  drawers: {
    pdf: (page) => draw('pdf', page),
    text: (page) => draw(state.fileType, page),
    cbz: (page) => draw('cbz', page),
    epubPrev: () => state.epubRendition?.prev(),
    epubNext: () => state.epubRendition?.next(),
    epubDisplay: (target) => state.epubRendition?.display(target),
  },
});

/**
 * Adds a step that runs before every previous or next request, moving or not (read aloud stops
 * speech here). Returns a function that removes it again.
 */
export function beforePageTurn(hook) {
  if (typeof hook !== 'function') throw new TypeError('page-turn hook is not a function');
  return turnHooks.add(hook);
}

export function prevPage() {
  turner.prevPage();
}

export function nextPage() {
  turner.nextPage();
}

export function goToPage(n) {
  turner.goToPage(n);
}

function markSelector(id) {
  return `[data-tavro-hl="${CSS.escape(String(id))}"]`;
}

function scrollMarkIntoView(root, id) {
  const mark = root?.querySelector?.(markSelector(id));
  mark?.scrollIntoView({ behavior: 'smooth', block: 'center' });
  return Boolean(mark);
}

// A section the spine lists more than once is painted in each copy shown: the mark is looked for
// in the copy at `index` (the spine position jumped to) first.
function repaintEpubThenScroll(hl, index) {
  callNeighbour('reapplyEpubHighlights');
  setTimeout(() => callNeighbour('reapplyEpubHighlights'), EPUB_REPAINT_AGAIN_MS);
  setTimeout(() => {
    const contents = [].concat(state.epubRendition?.getContents?.() ?? []);
    const ordered = [...contents.filter((content) => content?.sectionIndex === index), ...contents.filter((content) => content?.sectionIndex !== index)];
    for (const content of ordered) {
      if (scrollMarkIntoView(content?.document, hl.id)) return;
    }
  }, EPUB_MARK_SCROLL_MS);
}

function jumpInEpub(hl) {
  askedForNavigation();
  callNeighbour('recordPageTurn');
  const target = epubRecordTarget(hl, state.epubBook?.spine?.spineItems);
  let shown;
  try {
    shown = state.epubRendition.display(target);
  } catch {
    return false;
  }
  if (shown && typeof shown.then === 'function') {
    shown.then(
      () => repaintEpubThenScroll(hl, target),
      (err) => console.error('EPUB goToPage failed:', err),
    );
  } else {
    setTimeout(() => repaintEpubThenScroll(hl, target), EPUB_DISPLAY_FALLBACK_MS);
  }
  return true;
}

/** Shows the page (or EPUB section) of a highlight and brings its mark into view. */
export function jumpToHighlight(hl) {
  if (!hl) return;
  if (state.epubRendition && hl.epubHref && jumpInEpub(hl)) return;
  goToPage(hl.page);
  if (isTextPaged() && state.txtPages.length) {
    setTimeout(() => scrollMarkIntoView(byId('txt-viewer'), hl.id), HIGHLIGHT_SCROLL_DELAY_MS);
  }
}

/**
 * Stores the drawing scale, shows it, and draws the current PDF page again at that scale (a comic
 * page is resized). A zoom the user sets by hand ends fit-to-width.
 */
export function setZoom(z, { fitted = false } = {}) {
  const zoom = Number(z);
  if (!Number.isFinite(zoom)) return;
  state.zoom = zoom;
  state._fitWidthOn = fitted;
  const label = byId('zoom-val');
  if (label) label.textContent = zoomLabel(zoom);
  if (state.pdfDoc) draw('pdf', state.currentPage);
  else if (state.fileType === 'cbz') applyComicZoom();
}

function zoomBy(direction) {
  const step = zoomStep({ fileType: state.fileType, zoom: state.zoom, fontSize: Number(state.fontSize) }, direction);
  // setFontSize stores the size, moves the drawer's slider and label and redraws the text.
  if ('fontSize' in step) setFontSize(step.fontSize);
  else setZoom(step.zoom);
}

export function zoomIn() {
  zoomBy(1);
}

export function zoomOut() {
  zoomBy(-1);
}

function pdfPageWidth(index) {
  const page = state.pdfDoc.loadPage(index);
  try {
    const [left, , right] = page.getBounds();
    return { left, right };
  } finally {
    page.destroy?.();
  }
}

// The room a spread takes besides its two pages: the area's gap between the pages and beside the
// two spacers that centre them.
function spreadGaps(area) {
  const gap = Number.parseFloat(globalThis.getComputedStyle?.(area)?.columnGap ?? '');
  return 3 * (Number.isFinite(gap) ? gap : 12);
}

/**
 * The zoom that fits the current page, or both pages of the spread, into the area's width (the
 * load fit passes its own margin and fallback width).
 */
export function pdfFitZoom({ margin, fallbackWidth = 0 } = {}) {
  const index = Math.max(1, Number(state.currentPage) || 1) - 1;
  const { left, right } = pdfPageWidth(index);
  const area = byId('canvas-area');
  const areaWidth = area?.clientWidth || fallbackWidth;
  const total = Number(state.totalPages) || state.pdfDoc.countPages?.() || 0;
  let spread = null;
  if (state.spreadMode && index + 1 < total) {
    const second = pdfPageWidth(index + 1);
    spread = { secondWidth: second.right - second.left, gaps: area ? spreadGaps(area) : 36 };
  }
  return fitWidthZoom(areaWidth, left, right, margin, spread);
}

export function fitWidth() {
  const action = fitWidthAction({ fileType: state.fileType, hasPdf: Boolean(state.pdfDoc) });
  if (action === 'typography') {
    notify(FIT_TEXT_NOTICE);
    byId('type-drawer')?.classList.add('open');
    byId('type-drawer-btn')?.classList.add('active');
    return;
  }
  if (action === 'comic') {
    const zoom = comicFitWidth();
    if (zoom !== null) setZoom(zoom, { fitted: true });
    return;
  }
  if (action !== 'pdf') return;
  try {
    setZoom(pdfFitZoom(), { fitted: true });
  } catch (err) {
    console.error('fitWidth error', err);
  }
}

export function toggleSpread() {
  const outcome = spreadToggle({ fileType: state.fileType, spreadMode: state.spreadMode, hasPdf: Boolean(state.pdfDoc) });
  if (outcome.notice) {
    notify(outcome.notice);
    return;
  }
  state.spreadMode = outcome.spreadMode;
  byId('spread-btn')?.classList.toggle('active', outcome.spreadMode);
  if (!outcome.redrawPdf) return;
  // A page fitted to the width stays fitted: one page, or both pages of the spread.
  if (state._fitWidthOn) fitWidth();
  else draw('pdf', state.currentPage);
}

const REFIT_DELAY_MS = 120;
const MIN_REFIT_CHANGE_PX = 24;
let refitTimer = null;
let observedWidth = 0;

/** While fit-to-width is on, a change of the reading area's width fits the PDF page again. */
export function watchAreaWidthForFit(area = byId('canvas-area')) {
  if (!area || typeof globalThis.ResizeObserver !== 'function') return null;
  observedWidth = area.clientWidth;
  const observer = new ResizeObserver(() => {
    const width = area.clientWidth;
    // A scroll bar coming or going is not a new window size, and must not refit in a loop.
    if (Math.abs(width - observedWidth) < MIN_REFIT_CHANGE_PX) return;
    observedWidth = width;
    if (!state._fitWidthOn || !state.pdfDoc) return;
    clearTimeout(refitTimer);
    refitTimer = setTimeout(() => {
      if (state._fitWidthOn && state.pdfDoc) fitWidth();
    }, REFIT_DELAY_MS);
  });
  observer.observe(area);
  return observer;
}

const positionSaver = createPositionSaver({
  save: (position) => callNeighbour('updateLibraryProgress', position),
  report: (err) => console.error('saving the reading position failed:', err),
});

/** Writes a position save that has not run yet at once; the reader's reset calls this. */
export function flushPendingPositionSave() {
  positionSaver.flush();
}

/**
 * Called by every page drawer after it set `state.currentPage`: logs the visit while a reading
 * session runs, moves the progress line, restarts the delayed position save of a library book
 * and marks the reading strip.
 */
export function updateProgress() {
  if (state._sessionStart) state._pageTimes = appendPageVisit(state._pageTimes, state.currentPage, Date.now());
  const pct = progressPercent(state.currentPage, state.totalPages);
  if (pct !== null) {
    const bar = byId('progress-bar');
    if (bar) bar.style.width = `${pct}%`;
    const label = byId('stat-pct');
    if (label) label.textContent = `${pct}%`;
  }
  // Checked on every update, so that reaching the resumed page releases the hold even before the
  // book's library record is known.
  const mayBeSaved = positionMayBeSaved(state);
  if (state._libId && mayBeSaved) positionSaver.schedule(state._libId, state.currentPage);
  if (state.readingMode) callNeighbour('updateReadingStripActive');
}
