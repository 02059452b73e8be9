// In-book search: the search box, its hit list with context and page, and the marks of the active
// search on text pages and PDF text layers (class `tavro-search`, apart from highlight marks).

import { state, isTextPaged } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { goToPage } from '../reader/navigation-ui.js';
import { renderTxtPage } from '../reader/text-view.js';
import { appendMarked, escRegex, findAll, foldCase } from './marking.js';
import { pdfPageOfOffset } from './places.js';
import { epubSectionOfPlace } from './book-places.js';
import { byId, el } from './dom.js';
import { pageForPassage, passageAround, revealHitWhenDrawn, sameBookAsNow } from './reveal-hit.js';
import { spacingTolerantPattern } from '../annotations/paint.js';
import { unwrapLineBreakMarks } from '../documents/pdf/pdf-layer-marks.js';

export const MAX_HITS = 100;
export const CONTEXT_CHARS = 60;
export const FOCUS_DELAY_MS = 30;
export const TXT_MARK_DELAY_MS = 100;
export const PDF_MARK_DELAY_MS = 300;
export const PDF_LIST_MARK_DELAY_MS = 30;
const SEARCH_CLASS = 'tavro-search';
// Longer queries are not worth a pattern of one step per character.
const SPACING_TOLERANT_MAX = 2000;
const TXT_MARK_STYLE = 'background: rgba(184, 134, 11, 0.3); border-radius: 2px;';

// The folded text of the last search, kept while the book's text stays the same.
let foldedFor = { text: null, folded: '' };
function foldedText(text) {
  if (foldedFor.text !== text) foldedFor = { text, folded: foldCase(text) };
  return foldedFor.folded;
}

/**
 * The hit table for `query` in `text`: at most 100 non-overlapping hits in text order, each
 * { pos, ctx, query, approxPage }. The page comes from the PDF page offsets when there are any,
 * else from the number of text pages, else it is null.
 */
export function findSearchHits(text, query, { pdfPageOffsets = [], txtPageCount = 0, folded } = {}) {
  const source = String(text ?? '');
  const q = String(query ?? '');
  if (!source || !q) return [];
  return findAll(source, q, { limit: MAX_HITS, folded }).map(([pos, end]) => {
    const ctx = source.slice(Math.max(0, pos - CONTEXT_CHARS), Math.min(source.length, end + CONTEXT_CHARS)).replace(/\n/g, ' ');
    let approxPage = null;
    if (pdfPageOffsets.length > 0) approxPage = pdfPageOfOffset(pos, pdfPageOffsets);
    else if (txtPageCount > 0) approxPage = Math.max(1, Math.ceil((pos / source.length) * txtPageCount));
    return { pos, ctx, query: q, approxPage };
  });
}

export function countText(n) {
  if (n === 0) return 'No results';
  return `${n} ${n === 1 ? 'result found' : 'results found'}`;
}

function ensureBox() {
  const box = byId('search-box');
  if (!box) return null;
  if (!byId('search-input')) {
    const input = el('input');
    input.id = 'search-input';
    input.type = 'text';
    input.placeholder = 'Search in book…';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.setAttribute('aria-label', 'Search in book');
    input.addEventListener('input', () => doSearch());
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        closeSearch();
      }
    });
    const count = el('span');
    count.id = 'search-count';
    const close = el('button', 'search-close', '✕');
    close.type = 'button';
    close.title = 'Close search';
    close.setAttribute('aria-label', 'Close search');
    close.addEventListener('click', () => closeSearch());
    box.replaceChildren(input, count, close);
  }
  return box;
}

export function openSearch() {
  const box = ensureBox();
  const input = byId('search-input');
  if (!box || !input) return;
  box.classList.add('open');
  // Someone typing at once has already put the caret in the field: selecting it then would make
  // the next key replace the letters typed so far.
  setTimeout(() => {
    if (document.activeElement === input) return;
    input.focus();
    input.select();
  }, FOCUS_DELAY_MS);
}

export function closeSearch() {
  byId('search-box')?.classList.remove('open');
  const results = byId('search-results');
  if (results) {
    results.classList.remove('open');
    results.replaceChildren();
  }
  const input = byId('search-input');
  if (input) input.value = '';
  const count = byId('search-count');
  if (count) count.textContent = '';
  state._lastSearch = null;
  state.searchResults = [];
  clearPDFSearchHighlights();
  const viewer = byId('txt-viewer');
  if (viewer) unmarkIn(viewer).catch(() => {});
  clearEpubSearchMarks();
}

// The marks a hit's jump left in the EPUB sections on screen.
function clearEpubSearchMarks() {
  let docs = [];
  try {
    docs = Array.from(state.epubRendition?.getContents?.() ?? [], (c) => c?.document).filter(Boolean);
  } catch {
    return;
  }
  for (const doc of docs) {
    for (const mark of Array.from(doc.querySelectorAll(`mark.${SEARCH_CLASS}`))) mark.replaceWith(...mark.childNodes);
    doc.body?.normalize();
  }
}

// The chapter of an EPUB book whose text holds the hit, to show its section.
function epubChapterOf(hit) {
  const snippet = state.fullText.slice(hit.pos, hit.pos + Math.max(hit.query.length, 40));
  return (state.chapterTexts ?? []).find((chapter) => chapter?.href && chapter.text?.includes(snippet)) ?? null;
}

// A mark painted a moment after a search or a hit's page turn is for that search only: closing the
// search (or searching again) meanwhile leaves nothing painted of it.
function stillSearched(query) {
  return state._lastSearch === query;
}

// After the jump the hit itself is brought into view and marked: a page can be screens long.
function revealHit(hit, page) {
  const sameBook = sameBookAsNow();
  revealHitWhenDrawn({
    needle: hit.query,
    passage: passageAround(state.fullText, hit.pos, hit.pos + hit.query.length),
    page,
    isCurrent: () => sameBook() && stillSearched(hit.query),
  });
}

function goToHit(hit) {
  if (hit.approxPage) {
    if (isTextPaged() && Array.isArray(state.txtPages) && state.txtPages.length > 0) {
      const page = pageForPassage(state.fullText.slice(hit.pos, hit.pos + hit.query.length + 30).split('\n')[0], hit.approxPage);
      renderTxtPage(page);
      revealHit(hit, Math.min(page, state.txtPages.length));
      setTimeout(() => stillSearched(hit.query) && highlightSearchInTxt(hit.query), TXT_MARK_DELAY_MS);
    } else if (state.fileType === 'pdf') {
      goToPage(hit.approxPage);
      revealHit(hit, Math.min(Math.max(1, hit.approxPage), Number(state.totalPages) || hit.approxPage));
      setTimeout(() => stillSearched(hit.query) && paintPDFSearchHighlights(hit.query), PDF_MARK_DELAY_MS);
    }
    return;
  }
  // An EPUB hit is shown in the section whose text holds it (by spine position: a file the spine
  // lists twice has a page for each copy), else in the first chapter whose text has it.
  const section = state.fileType === 'epub' ? epubSectionOfPlace(hit.pos) : null;
  const chapter = state.fileType === 'epub' && section === null ? epubChapterOf(hit) : null;
  if ((section !== null || chapter) && state.epubRendition?.display) {
    Promise.resolve(state.epubRendition.display(section ?? chapter.href)).then(
      () => revealHit(hit, section === null ? null : section + 1),
      () => notify('Could not show that section'),
    );
    return;
  }
  // A book of one page (HTML, Markdown) shows every hit on that page.
  if ((state.fileType === 'html' || state.fileType === 'md') && byId('txt-viewer')?.firstChild) {
    revealHit(hit, null);
    return;
  }
  notify('This book is one page: the hit is shown in the list only');
}

function renderResults(hits, query) {
  const count = byId('search-count');
  if (count) count.textContent = countText(hits.length);
  const list = byId('search-results');
  if (!list) return;
  list.replaceChildren(
    ...hits.map((hit, i) => {
      const entry = el('div', 'search-result');
      entry.tabIndex = 0;
      entry.setAttribute('role', 'button');
      const where = hit.approxPage ? `Page ~${hit.approxPage}` : `Result ${i + 1}`;
      const ctx = el('div', 'search-result-ctx');
      ctx.append('…');
      appendMarked(ctx, hit.ctx, findAll(hit.ctx, query));
      ctx.append('…');
      entry.append(el('div', 'search-result-pg', where), ctx);
      entry.addEventListener('click', () => goToHit(hit));
      entry.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') goToHit(hit);
      });
      return entry;
    }),
  );
  list.classList.toggle('open', hits.length > 0);
}

/** Runs the search for `queryArg`, or for the query field's text; an empty query changes nothing. */
export function doSearch(queryArg) {
  const raw = queryArg !== null && queryArg !== undefined ? String(queryArg) : (byId('search-input')?.value ?? '');
  const query = raw.trim();
  if (!query || !state.fullText) return;
  state._lastSearch = query;
  const hits = findSearchHits(state.fullText, query, {
    pdfPageOffsets: state.fileType === 'pdf' && Array.isArray(state.pdfPageOffsets) ? state.pdfPageOffsets : [],
    txtPageCount: Array.isArray(state.txtPages) ? state.txtPages.length : 0,
    folded: foldedText(state.fullText),
  });
  state.searchResults = hits;
  renderResults(hits, query);
  if (state.fileType === 'pdf') setTimeout(() => stillSearched(query) && paintPDFSearchHighlights(query), PDF_LIST_MARK_DELAY_MS);
  else if (isTextPaged()) highlightSearchInTxt(query);
}

export function searchForWord(word) {
  ensureBox();
  const input = byId('search-input');
  if (input) input.value = String(word ?? '');
  openSearch();
  doSearch(word);
}

// ── Marks on the page ──────────────────────────────────────────────────────────────────────────

const markOptions = (extra = {}) => ({
  element: 'mark',
  className: SEARCH_CLASS,
  diacritics: true,
  separateWordSearch: false,
  acrossElements: true,
  ...extra,
});

function unmarkIn(root) {
  return new Promise((resolve) => {
    const Mark = globalThis.Mark;
    if (typeof Mark !== 'function') {
      for (const mark of root.querySelectorAll(`mark.${SEARCH_CLASS}`)) mark.replaceWith(...mark.childNodes);
      root.normalize?.();
      resolve();
      return;
    }
    try {
      new Mark(root).unmark({ element: 'mark', className: SEARCH_CLASS, done: resolve });
    } catch {
      resolve();
    }
  });
}

// Without the highlighter: wrap matches inside each text node (never inside an existing mark).
function markTextNodes(root, query) {
  const doc = root.ownerDocument;
  const walker = doc.createTreeWalker(root, 4 /* text */);
  const nodes = [];
  while (walker.nextNode()) {
    const node = walker.currentNode;
    if (node.parentElement?.closest('mark')) continue;
    if (findAll(node.nodeValue, query, { limit: 1 }).length) nodes.push(node);
  }
  for (const node of nodes) {
    const span = doc.createElement('span');
    appendMarked(span, node.nodeValue, findAll(node.nodeValue, query), (mark) => {
      mark.className = SEARCH_CLASS;
      mark.setAttribute('style', TXT_MARK_STYLE);
    });
    node.replaceWith(span);
  }
}

export function highlightSearchInTxt(query) {
  const viewer = byId('txt-viewer');
  const q = String(query ?? '').trim();
  if (!viewer || !q) return Promise.resolve();
  return unmarkIn(viewer).then(() => {
    const Mark = globalThis.Mark;
    try {
      if (typeof Mark !== 'function') throw new Error('no highlighter');
      new Mark(viewer).mark(q, markOptions({ each: (mark) => mark.setAttribute('style', TXT_MARK_STYLE) }));
    } catch {
      markTextNodes(viewer, q);
    }
  });
}

function pdfTextLayers() {
  return [...(globalThis.document?.querySelectorAll('.pdf-page-wrap .textLayer') ?? [])];
}

export function paintPDFSearchHighlights(query = state._lastSearch) {
  const Mark = globalThis.Mark;
  const q = String(query ?? '').trim();
  if (typeof Mark !== 'function' || !q) return;
  for (const layer of pdfTextLayers()) {
    try {
      const marker = new Mark(layer);
      marker.unmark({
        element: 'mark',
        className: SEARCH_CLASS,
        done: () => {
          try {
            marker.mark(q, markOptions());
            // A line of the layer may end inside a word, with a space between the lines that the
            // book's text does not have: what is left unmarked is looked for with any spacing.
            if (q.length <= SPACING_TOLERANT_MAX) {
              marker.markRegExp(spacingTolerantPattern(q), {
                element: 'mark',
                className: SEARCH_CLASS,
                acrossElements: true,
                exclude: [`mark.${SEARCH_CLASS}`, `mark.${SEARCH_CLASS} *`],
              });
            }
          } catch {
            // one layer that cannot be marked leaves the others marked
          }
          unwrapLineBreakMarks(layer, SEARCH_CLASS);
        },
      });
    } catch {
      // as above
    }
  }
}

export function clearPDFSearchHighlights() {
  const Mark = globalThis.Mark;
  for (const layer of pdfTextLayers()) {
    try {
      if (typeof Mark === 'function') new Mark(layer).unmark({ element: 'mark', className: SEARCH_CLASS });
      else for (const mark of layer.querySelectorAll(`mark.${SEARCH_CLASS}`)) mark.replaceWith(...mark.childNodes);
    } catch {
      // nothing to clear on that layer
    }
  }
}

export { escRegex };
