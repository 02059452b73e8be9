// Page arithmetic of the reader: which page a previous/next/go-to request lands on for each
// document kind, the zoom and font-size steps, fit-to-width, the two-page spread and the
// progress figure. Everything here works on a small snapshot of the reader and injected drawers,
// so the page glue only reads `state`, calls these and draws.

import { TEXT_PAGED_TYPES } from '../shell/state.js';

export const ZOOM_STEP = 0.15;
export const ZOOM_MIN = 0.4;
export const ZOOM_MAX = 3.0;
export const FIT_ZOOM_MAX = 2.5;
export const FONT_SIZE_MIN = 11;
export const FONT_SIZE_MAX = 28;
export const FIT_MARGIN = 48;
export const LOAD_FIT_MARGIN = 64;
export const LOAD_FIT_FALLBACK_WIDTH = 760;

export const FIT_TEXT_NOTICE = 'Use the Aa panel to adjust text size and width';
export const SPREAD_EPUB_NOTICE = 'Spread mode is for PDF only';

// Reflowing kinds answer zoom with a font-size step and fit-to-width with the typography drawer.
// MOBI and FB2 are shown as text pages like TXT, so they zoom like TXT as well.
const REFLOWING_TYPES = Object.freeze(['epub', 'txt', 'docx', 'mobi', 'fb2']);

/**
 * The kind that decides how pages turn, in the order the checks are made: an open PDF, text
 * pages, a comic archive, an EPUB with an open rendition; 'none' for everything else (HTML and
 * Markdown books have a single page, and nothing is open).
 * @param {{fileType?: string, hasPdf?: boolean, hasRendition?: boolean}} nav
 */
export function navigationKind(nav) {
  if (nav.hasPdf) return 'pdf';
  if (TEXT_PAGED_TYPES.includes(nav.fileType)) return 'text';
  if (nav.fileType === 'cbz') return 'cbz';
  if (nav.hasRendition) return 'epub';
  return 'none';
}

function spreadStep(nav) {
  return nav.spreadMode ? 2 : 1;
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

/**
 * Where "previous" goes: { kind, page }, { kind: 'epub', step: 'prev' }, or null for no move. An
 * EPUB steps unless its rendition is known to have no section before the one shown
 * (`epubSectionBefore` false).
 */
export function previousPageTarget(nav) {
  const kind = navigationKind(nav);
  const current = nav.currentPage;
  if (kind === 'pdf') return current > 1 ? { kind, page: Math.max(1, current - spreadStep(nav)) } : null;
  if (kind === 'text' || kind === 'cbz') return current > 1 ? { kind, page: current - 1 } : null;
  if (kind === 'epub') return nav.epubSectionBefore === false ? null : { kind, step: 'prev' };
  return null;
}

/**
 * Where "next" goes. A PDF spread on its last two pages does not move: the last page is
 * already on screen. An EPUB on its last section (`epubSectionAfter` false) does not move either.
 */
export function nextPageTarget(nav) {
  const kind = navigationKind(nav);
  const current = nav.currentPage;
  if (kind === 'pdf') {
    const target = current + spreadStep(nav);
    return target <= nav.totalPages ? { kind, page: target } : null;
  }
  if (kind === 'text' || kind === 'cbz') return current < nav.totalPages ? { kind, page: current + 1 } : null;
  if (kind === 'epub') return nav.epubSectionAfter === false ? null : { kind, step: 'next' };
  return null;
}

/**
 * Where "go to page n" goes. n that is not a number moves nothing. A CBZ gets n as asked (its
 * drawer ignores numbers outside its images), text pages and PDFs are clamped, an EPUB goes to
 * spine position n − 1 (clamped) or, without one, hands n to the rendition.
 * @param {{spineHrefs?: Array<string|undefined>}} nav
 */
export function goToPageTarget(nav, n) {
  if (typeof n !== 'number' || Number.isNaN(n)) return null;
  const kind = navigationKind(nav);
  if (kind === 'cbz') return { kind, page: n };
  if (kind === 'text' || kind === 'pdf') return { kind, page: clamp(n, 1, Math.max(1, nav.totalPages)) };
  if (kind === 'epub') {
    const hrefs = nav.spineHrefs ?? [];
    const index = clamp(n - 1, 0, Math.max(0, hrefs.length - 1));
    // The spine position, not its href: an item listed twice has a page for each copy.
    return { kind, display: hrefs.length > 0 && hrefs[index] ? index : n };
  }
  return null;
}

/** The page box's number: the whole number read from the start of its text, or NaN. */
export function parsePageBox(value) {
  return Number.parseInt(String(value ?? ''), 10);
}

/**
 * An ordered list of functions run before every previous or next request, whether or not it
 * moves (read aloud stops speech here). A failing hook is reported and does not stop the turn.
 */
export function createTurnHooks(report = (err) => console.error('page-turn hook failed:', err)) {
  const hooks = [];
  return {
    add(hook) {
      hooks.push(hook);
      return () => {
        const i = hooks.indexOf(hook);
        if (i >= 0) hooks.splice(i, 1);
      };
    },
    run() {
      for (const hook of [...hooks]) {
        try {
          hook();
        } catch (err) {
          report(err);
        }
      }
    },
  };
}

/**
 * The one set of page-turn operations every caller uses. `snapshot()` reads the reader now;
 * `onMove()` runs first for a request that has somewhere to go (a request that moves nothing
 * changes nothing); `recordPageTurn()` logs the page being left and runs before any drawing;
 * `drawers` draw: pdf(page), text(page), cbz(page), epubPrev(), epubNext(), epubDisplay(target).
 * Each operation answers whether it moved.
 */
export function createPageTurner({
  snapshot,
  recordPageTurn,
  drawers,
  onMove = () => {},
  hooks = createTurnHooks(),
  report = console.error,
}) {
  function perform(target) {
    if (!target) return false;
    onMove();
    recordPageTurn();
    move(target);
    return true;
  }
  function move(target) {
    if (target.kind !== 'epub') {
      drawers[target.kind](target.page);
      return;
    }
    if (target.step === 'prev') {
      drawers.epubPrev();
      return;
    }
    if (target.step === 'next') {
      drawers.epubNext();
      return;
    }
    try {
      const shown = drawers.epubDisplay(target.display);
      if (shown && typeof shown.catch === 'function') shown.catch((err) => report('EPUB goToPage failed:', err));
    } catch (err) {
      report('EPUB goToPage failed:', err);
    }
  }
  return {
    hooks,
    prevPage() {
      hooks.run();
      return perform(previousPageTarget(snapshot()));
    },
    nextPage() {
      hooks.run();
      return perform(nextPageTarget(snapshot()));
    },
    goToPage(n) {
      return perform(goToPageTarget(snapshot(), n));
    },
  };
}

/** True for kinds whose zoom is a font-size step. */
export function zoomsByFontSize(fileType) {
  return REFLOWING_TYPES.includes(fileType);
}

/** The result of a zoom step: { fontSize } for reflowing text, { zoom } for everything else. */
export function zoomStep({ fileType, zoom, fontSize }, direction) {
  const up = direction > 0;
  if (zoomsByFontSize(fileType)) {
    return { fontSize: up ? Math.min(fontSize + 1, FONT_SIZE_MAX) : Math.max(fontSize - 1, FONT_SIZE_MIN) };
  }
  return { zoom: up ? Math.min(zoom + ZOOM_STEP, ZOOM_MAX) : Math.max(zoom - ZOOM_STEP, ZOOM_MIN) };
}

/** The zoom label: "145%" for 1.45. */
export function zoomLabel(zoom) {
  return `${Math.round(zoom * 100)}%`;
}

/**
 * What fit-to-width does: 'typography' (notice and drawer), 'pdf' (fit the page or spread),
 * 'comic' (fit the comic page) or 'none'.
 */
export function fitWidthAction({ fileType, hasPdf }) {
  if (zoomsByFontSize(fileType)) return 'typography';
  if (hasPdf) return 'pdf';
  return fileType === 'cbz' ? 'comic' : 'none';
}

/**
 * The zoom that fits a page of the given bounds into the reading area, within 0.4..2.5. In the
 * two-page spread `spread` gives the second page's width in page units and the room the pair
 * takes between and beside the pages in CSS pixels, so that both pages fit.
 */
export function fitWidthZoom(areaWidth, pageLeft, pageRight, margin = FIT_MARGIN, spread = null) {
  const width = pageRight - pageLeft + (spread ? Math.max(0, Number(spread.secondWidth) || 0) : 0);
  const room = areaWidth - margin - (spread ? Math.max(0, Number(spread.gaps) || 0) : 0);
  return clamp(room / width, ZOOM_MIN, FIT_ZOOM_MAX);
}

/** The fit a freshly loaded PDF gets: a wider margin, and 760 px when the area reports no width. */
export function loadFitZoom(areaWidth, pageLeft, pageRight) {
  return fitWidthZoom(areaWidth || LOAD_FIT_FALLBACK_WIDTH, pageLeft, pageRight, LOAD_FIT_MARGIN);
}

/**
 * What the spread button does: a notice on EPUB; otherwise the flipped mode, with the PDF page
 * redrawn when a PDF is open.
 */
export function spreadToggle({ fileType, spreadMode, hasPdf }) {
  if (fileType === 'epub') return { notice: SPREAD_EPUB_NOTICE };
  return { spreadMode: !spreadMode, redrawPdf: Boolean(hasPdf) };
}

/** The whole percentage read, or null while the page count is unknown. */
export function progressPercent(currentPage, totalPages) {
  if (!(totalPages > 0)) return null;
  return Math.round((currentPage / totalPages) * 100);
}
