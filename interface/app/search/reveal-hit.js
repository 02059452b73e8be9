// Showing a found passage after a jump to its page: a text page or an EPUB section can be several
// screens long, so once the page is drawn the passage's words are marked (search marks, class
// `tavro-search`) and the mark of the passage itself is scrolled into the middle of the view.

import { state, isTextPaged } from '../shell/state.js';
import { unwrapLineBreakMarks } from '../documents/pdf/pdf-layer-marks.js';
import { spacingTolerantPattern } from '../annotations/paint.js';

const SEARCH_CLASS = 'tavro-search';
const TXT_MARK_STYLE = 'background: rgba(184, 134, 11, 0.3); border-radius: 2px;';
const DRAWN_WAIT_LIMIT_MS = 15000;
const POLL_MS = 50;
// After a jump into an EPUB section the passage is kept in the middle for this long while the
// section's frame still changes size (late styles, fonts or images move the text under it).
const KEEP_IN_VIEW_MS = 10000;
const CONTEXT_CHARS = 60;
// Longer needles are not worth a pattern of one step per character.
const SPACING_TOLERANT_MAX = 2000;

const squash = (text) => String(text ?? '').replace(/\s+/g, ' ').toLowerCase();

/** How many characters two texts share from their start. */
function commonPrefix(a, b) {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n += 1;
  return n;
}

/** How many characters two texts share at their end. */
function commonSuffix(a, b) {
  let n = 0;
  while (n < a.length && n < b.length && a[a.length - 1 - n] === b[b.length - 1 - n]) n += 1;
  return n;
}

/**
 * The index of the occurrence whose surroundings best agree with the passage: `candidates` are
 * { before, after } texts around each occurrence, `passage` is { before, after } around the hit.
 */
export function bestOccurrence(candidates, passage) {
  const before = squash(passage.before);
  const after = squash(passage.after);
  let best = 0;
  let bestScore = -1;
  candidates.forEach((candidate, i) => {
    const score = commonSuffix(squash(candidate.before), before) + commonPrefix(squash(candidate.after), after);
    if (score > bestScore) {
      best = i;
      bestScore = score;
    }
  });
  return best;
}

function textAround(mark, root) {
  const doc = mark.ownerDocument;
  const before = doc.createRange();
  before.setStart(root, 0);
  before.setEndBefore(mark);
  const after = doc.createRange();
  after.setStartAfter(mark);
  after.setEnd(root, root.childNodes.length);
  return { before: before.toString().slice(-CONTEXT_CHARS), after: after.toString().slice(0, CONTEXT_CHARS) };
}

// Inside an EPUB section the reader's theme clears every element's background with an important
// rule: the mark's own tint has to be important to show.
const EPUB_MARK_STYLE = 'background-color: rgba(184, 134, 11, 0.35) !important; color: inherit !important; border-radius: 2px !important;';

function markIn(root, needle, inline) {
  const Mark = globalThis.Mark;
  if (typeof Mark !== 'function') return [];
  const made = [];
  try {
    const marker = new Mark(root);
    marker.unmark({ element: 'mark', className: SEARCH_CLASS });
    marker.mark(needle, {
      element: 'mark',
      className: SEARCH_CLASS,
      diacritics: true,
      separateWordSearch: false,
      acrossElements: true,
      each: (mark) => {
        if (inline) mark.setAttribute('style', TXT_MARK_STYLE);
        else if (state.fileType === 'epub') mark.setAttribute('style', EPUB_MARK_STYLE);
        made.push(mark);
      },
    });
    // A PDF line may break a word, and a word drawn with a wide gap inside it comes as two words
    // of the layer: what the needle's own spacing left unmarked is looked for with any spacing.
    if (state.fileType === 'pdf' && needle.length <= SPACING_TOLERANT_MAX) {
      marker.markRegExp(spacingTolerantPattern(needle), {
        element: 'mark',
        className: SEARCH_CLASS,
        acrossElements: true,
        exclude: [`mark.${SEARCH_CLASS}`, `mark.${SEARCH_CLASS} *`],
        each: (mark) => made.push(mark),
      });
    }
  } catch (err) {
    console.warn('marking the passage failed:', err);
  }
  if (state.fileType === 'pdf') {
    unwrapLineBreakMarks(root, SEARCH_CLASS);
    // In the order of the page: the pieces of one occurrence follow one another.
    return made.filter((mark) => mark.isConnected).sort((a, b) => (a.compareDocumentPosition(b) & 4 ? -1 : 1));
  }
  return made;
}

// The containers of the page on screen: the text viewer, the PDF page's text layer, or the body
// of each EPUB section document (only the section at spine position page − 1, when a page is
// given: the section shown before the jump stays on screen until the renderer has the new one).
function containers(page) {
  if (state.fileType === 'pdf') {
    return [...document.querySelectorAll(`.pdf-text-layer[data-page="${Number(page)}"]`)].map((root) => ({ root, inline: false }));
  }
  if (state.fileType === 'epub') {
    try {
      return Array.from(state.epubRendition?.getContents?.() ?? [])
        .filter((c) => page === null || page === undefined || c?.sectionIndex === page - 1)
        .map((c) => c?.document?.body)
        .filter(Boolean)
        .map((root) => ({ root, inline: false }));
    } catch {
      return [];
    }
  }
  const viewer = document.getElementById('txt-viewer');
  return viewer ? [{ root: viewer, inline: true }] : [];
}

// An EPUB section's frame is grown to its content's height once the document, its fonts and the
// reader's styles are in; until then a place inside it is not where it will be, and scrolling to
// it would leave the passage out of view once the section has grown. The renderer sizes the frame
// to the bottom of the body's content (its `textHeight`), which leaves out a bottom margin of the
// last block that the body keeps inside itself: the document's own scroll height can stand that
// much below the frame for good (24 px under a closing paragraph's margin), so the frame is grown
// when it matches either measure. `heights` keeps the frame heights of the last look: the height
// has to hold across two looks.
function contentsOf(doc) {
  try {
    return Array.from(state.epubRendition?.getContents?.() ?? []).find((c) => c?.document === doc) ?? null;
  } catch {
    return null;
  }
}

function rendererHeight(doc) {
  try {
    const height = contentsOf(doc)?.textHeight?.();
    return Number.isFinite(height) ? height : null;
  } catch {
    return null;
  }
}

function sectionsLaidOut(roots, heights) {
  const now = roots.map((root) => {
    const doc = root.ownerDocument;
    const frame = doc.defaultView?.frameElement;
    if (!frame || doc.readyState !== 'complete' || (doc.fonts && doc.fonts.status !== 'loaded')) return -1;
    const height = frame.offsetHeight;
    if (!(height > 0)) return -1;
    const grown = [doc.documentElement.scrollHeight, rendererHeight(doc)].some((measure) => measure !== null && Math.abs(height - measure) <= 2);
    return grown ? height : -1;
  });
  const steady = now.length > 0 && now.every((height, i) => height >= 0 && height === heights[i]);
  heights.splice(0, heights.length, ...now);
  return steady;
}

function drawn(page, isCurrent, heights = []) {
  if (!isCurrent()) return false;
  if (state.fileType === 'pdf') {
    return state.currentPage === page && Boolean(document.querySelector(`.pdf-text-layer[data-page="${Number(page)}"] span`));
  }
  if (state.fileType === 'epub') {
    const roots = containers(page).map(({ root }) => root);
    return roots.length > 0 && sectionsLaidOut(roots, heights);
  }
  if (isTextPaged()) return !page || state.currentPage === page;
  return Boolean(document.getElementById('txt-viewer')?.firstChild);
}

/**
 * Marks `needle` on the page shown and scrolls the occurrence that best agrees with `passage`
 * ({ before, after }: the text around the hit) into the middle of the view. Returns whether a
 * mark was made.
 */
export function revealOnShownPage(needle, passage, page) {
  const words = String(needle ?? '').trim();
  if (!words) return false;
  const marks = [];
  for (const { root, inline } of containers(page)) {
    for (const mark of markIn(root, words, inline)) marks.push({ mark, root });
  }
  if (!marks.length) return false;
  // A word crossing elements makes one mark per piece: the first piece of each stands for it.
  const pieces = marks.filter(({ mark }) => !mark.previousSibling || mark.previousSibling.nodeType !== 1 || !mark.previousSibling.classList?.contains(SEARCH_CLASS));
  // Text the book hides (an EPUB's navigation list, say) cannot be shown: visible marks first.
  const shown = pieces.filter(({ mark }) => mark.getClientRects().length > 0);
  const heads = shown.length ? shown : pieces;
  const chosen = heads[bestOccurrence(heads.map(({ mark, root }) => textAround(mark, root)), passage ?? {})] ?? heads[0];
  setApart(marks.map(({ mark }) => mark), chosen.mark, words);
  bringIntoView(chosen.mark);
  return true;
}

// The occurrence the jump is for is marked apart from the query's other occurrences on the page:
// its first mark and the pieces that continue it, up to the needle's length.
const FOCUS_CLASS = 'tavro-search-focus';
// The outline lies inside the mark's box: one outside it is not repainted when the mark goes.
const FOCUS_STYLE = 'background: rgba(184, 134, 11, 0.6); border-radius: 2px; outline: 2px solid rgba(150, 105, 5, 0.95); outline-offset: -2px;';
const EPUB_FOCUS_STYLE = FOCUS_STYLE.replace(/;/g, ' !important;') + ' color: inherit !important;';

function setApart(marks, head, needle) {
  const wanted = needle.replace(/\s+/g, '').length;
  let held = 0;
  for (let i = marks.indexOf(head); i >= 0 && i < marks.length && held < wanted; i += 1) {
    const mark = marks[i];
    mark.classList.add(FOCUS_CLASS);
    mark.setAttribute('style', state.fileType === 'epub' ? EPUB_FOCUS_STYLE : FOCUS_STYLE);
    held += mark.textContent.replace(/\s+/g, '').length;
  }
}

// The element of the main document that scrolls `el` (for an EPUB section, the renderer's view
// around the section's frame).
function scrollerOf(el) {
  for (let node = el?.parentElement; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (/(auto|scroll)/.test(style.overflowY) && node.scrollHeight > node.clientHeight + 1) return node;
  }
  return null;
}

// A mark inside an EPUB section's frame is scrolled by the view around the frame: the frame's
// own document does not scroll, and a frame cannot scroll the page around it.
function bringIntoView(mark) {
  const frame = mark.ownerDocument.defaultView?.frameElement ?? null;
  if (!frame) {
    mark.scrollIntoView({ block: 'center', inline: 'nearest' });
    return;
  }
  centreInScroller(mark, frame);
  keepInView(mark, frame);
}

function centreInScroller(mark, frame) {
  const scroller = scrollerOf(frame);
  if (!scroller) return null;
  const view = scroller.getBoundingClientRect();
  const top = frame.getBoundingClientRect().top + mark.getBoundingClientRect().top - view.top;
  scroller.scrollTop += top - (scroller.clientHeight - mark.getBoundingClientRect().height) / 2;
  return scroller;
}

// While the section's frame still changes size shortly after the jump, the passage is centred
// again, unless the view was scrolled meanwhile (the reader has moved on) or another jump came.
let stopKeeping = () => {};
function keepInView(mark, frame) {
  stopKeeping();
  if (typeof ResizeObserver !== 'function') return;
  let scroller = scrollerOf(frame);
  let placedAt = scroller?.scrollTop ?? null;
  const observer = new ResizeObserver(() => {
    const current = scrollerOf(frame);
    const moved = scroller && current === scroller && Math.abs(scroller.scrollTop - placedAt) > 1;
    if (!mark.isConnected || moved) {
      stop();
      return;
    }
    scroller = centreInScroller(mark, frame);
    placedAt = scroller?.scrollTop ?? null;
  });
  const timer = setTimeout(() => stop(), KEEP_IN_VIEW_MS);
  function stop() {
    observer.disconnect();
    clearTimeout(timer);
    if (stopKeeping === stop) stopKeeping = () => {};
  }
  stopKeeping = stop;
  observer.observe(frame);
}

const normalise = (text) => String(text ?? '').replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').toLowerCase();

/**
 * The text page that holds `snippet`: the estimated page when it does, else the nearest of the
 * two pages either side that does, else the estimate. Page estimates come from a position in the
 * whole text and can be off by a page.
 */
export function textPageHolding(snippet, estimate, pages = state.txtPages) {
  const wanted = normalise(snippet).trim();
  if (!wanted || !Array.isArray(pages) || !pages.length) return estimate;
  for (const delta of [0, -1, 1, -2, 2]) {
    const n = estimate + delta;
    const page = pages[n - 1];
    if (page && normalise(page.text ?? page.html).includes(wanted)) return n;
  }
  return estimate;
}

/**
 * Once page `page` (null for the page any drawer shows next, or an EPUB section) is drawn, marks
 * the hit and brings it into view. `isCurrent` tells whether the jump still stands (the same book,
 * no newer jump). Resolves with whether it was shown.
 */
export function revealHitWhenDrawn({ needle, passage, page = null, isCurrent = () => true }) {
  const started = Date.now();
  const token = ++revealSequence;
  return new Promise((resolve) => {
    const heights = [];
    const attempt = () => {
      if (token !== revealSequence) return resolve(false);
      if (drawn(page, isCurrent, heights)) return resolve(revealOnShownPage(needle, passage, page));
      if (Date.now() - started > DRAWN_WAIT_LIMIT_MS) {
        // A section that never settles is still marked where it stands.
        const sectionShown = state.fileType === 'epub' && isCurrent() && containers(page).length > 0;
        return resolve(sectionShown ? revealOnShownPage(needle, passage, page) : false);
      }
      setTimeout(attempt, POLL_MS);
    };
    setTimeout(attempt, 0);
  });
}

let revealSequence = 0;

/** The text before and after offset range [start, end) of the book's text, for choosing the hit. */
export function passageAround(text, start, end) {
  const source = String(text ?? '');
  return { before: source.slice(Math.max(0, start - CONTEXT_CHARS), start), after: source.slice(end, end + CONTEXT_CHARS) };
}

/** The first match of `pattern` in `sentence`, with the sentence's text before and after it. */
export function firstMatchIn(sentence, pattern) {
  const source = String(sentence ?? '');
  const re = new RegExp(pattern.source, pattern.flags.replace('g', ''));
  const match = re.exec(source);
  if (!match) return null;
  return { needle: match[0], passage: { before: source.slice(0, match.index), after: source.slice(match.index + match[0].length) } };
}

/**
 * For a hit given as a sentence (concordance, entity page, library search): once its page is
 * drawn, marks the sentence's first match of `pattern` there and brings it into view.
 */
export function revealSentenceWhenDrawn({ sentence, pattern, page = null, isCurrent = () => true }) {
  const found = firstMatchIn(sentence, pattern);
  if (!found) return Promise.resolve(false);
  return revealHitWhenDrawn({ needle: found.needle, passage: found.passage, page, isCurrent });
}

/** A check that the book on screen is still the one open when the jump began. */
export function sameBookAsNow() {
  const file = state.currentFile;
  const name = state.fileName;
  return () => state.currentFile === file && state.fileName === name;
}

/**
 * The page to show for a passage: the page its entry names. A jump lands where the list said it
 * would; the passage is then marked on that page (`textPageHolding` tells where it really is).
 */
export function pageForPassage(snippet, estimate) {
  return estimate;
}

/**
 * A library-wide hit's page comes from its place in the stored copy of the text, which can sit a
 * page or two from the page that shows it: on text pages the page that holds the passage.
 */
export function pageHoldingPassage(snippet, estimate) {
  if (!isTextPaged() || !Number.isFinite(estimate)) return estimate;
  return textPageHolding(String(snippet ?? '').slice(0, 60), estimate);
}
