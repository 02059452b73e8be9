// The text viewer on the page: paginating a text-shown document into the toolbar's page count,
// drawing one page with its footer, the sidebar contents of such a document, and the handling of
// links inside book markup (which must never navigate the program's window).

import { state, TEXT_PAGED_TYPES } from '../shell/state.js';
import { paginateTxt as paginateIntoState } from './pagination.js';
import { txtTocEntries } from './toc.js';
import { registerPageDrawer } from './page-drawers.js';
import { callNeighbour } from './neighbours.js';
import { beginNavigation } from './navigation-stamp.js';
import { neighbour } from '../documents/neighbours.js';
import { prevPage, nextPage, updateProgress } from './navigation-ui.js';
import {
  plainPageBody,
  pageStyleSheet,
  pageContainerStyle,
  readPageColours,
  pageFooterState,
} from './text-page-markup.js';
import { routeBookLink } from '../documents/docx/docx-links.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';

export const HIGHLIGHT_PAINT_DELAY_MS = 30;

const byId = (id) => document.getElementById(id);

/** Cuts the document into pages and shows the page count in the toolbar. */
export function paginateTxt(text, htmlContent) {
  const pages = paginateIntoState(text, htmlContent);
  const total = byId('page-total');
  if (total) total.textContent = `/ ${pages.length}`;
  const box = byId('page-input');
  if (box) box.max = String(pages.length);
}

function footerButton(label, disabled, turn) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'txt-pg-btn';
  button.textContent = label;
  button.disabled = disabled;
  // The published operations, so the hooks that run before a turn (read aloud) run here too.
  button.addEventListener('click', () => turn());
  return button;
}

function pageFooter(n, total) {
  const { label, previousDisabled, nextDisabled } = pageFooterState(n, total);
  const nav = document.createElement('nav');
  nav.className = 'txt-pg-nav';
  nav.setAttribute('aria-label', 'Page');
  const position = document.createElement('span');
  position.textContent = label;
  nav.append(footerButton('← Previous', previousDisabled, prevPage), position, footerButton('Next →', nextDisabled, nextPage));
  return nav;
}

function paintAfterDrawing(n) {
  setTimeout(() => {
    try {
      const painted = neighbour('applyTxtHighlights')(n);
      painted?.catch?.(() => {});
    } catch {
      // A page without its highlights still reads; the painting reports nothing.
    }
  }, HIGHLIGHT_PAINT_DELAY_MS);
  if (state._lastSearch) callNeighbour('highlightSearchInTxt', state._lastSearch);
}

/** Shows page n (clamped to the document) from its top, with its footer. */
export function renderTxtPage(n) {
  const pages = state.txtPages;
  if (!Array.isArray(pages) || pages.length === 0) return;
  const total = pages.length;
  const page = Math.min(total, Math.max(1, Math.trunc(Number(n)) || 1));
  // A move to another page (a contents entry, a search hit, a mark) is a navigation of its own.
  if (page !== state.currentPage) beginNavigation();
  state.currentPage = page;
  const box = byId('page-input');
  if (box) box.value = String(page);

  const viewer = byId('txt-viewer');
  if (!viewer) return;
  viewer.style.display = 'block';
  const area = byId('canvas-area');
  if (area) area.scrollTop = 0;

  const colours = readPageColours(getComputedStyle(document.documentElement));
  const container = document.createElement('div');
  container.className = 'txt-page';
  container.setAttribute('style', pageContainerStyle(state, colours));
  // The page reaches at least the bottom of the reading area, so a short page still looks whole.
  if (area?.clientHeight) container.style.minHeight = `${area.clientHeight}px`;
  const style = document.createElement('style');
  style.textContent = pageStyleSheet(colours);
  const body = document.createElement('div');
  body.className = 'txt-page-body';
  const shown = pages[page - 1];
  // Markup pages were sanitised when the document was converted; plain pages are escaped here.
  body.innerHTML = shown.type === 'html' ? shown.html : plainPageBody(shown.text);
  container.append(style, body, pageFooter(page, total));
  viewer.replaceChildren(container);

  updateProgress();
  paintAfterDrawing(page);
}

/** Rebuilds the sidebar contents: the chapters, or every few pages when there are none. */
export function buildTxtTOC(chapters) {
  const list = byId('toc-list');
  if (!list) return;
  const items = txtTocEntries(chapters, state.totalPages).map(({ title, page }) => {
    const item = document.createElement('div');
    item.className = 'toc-item';
    item.setAttribute('role', 'button');
    item.tabIndex = 0;
    const name = document.createElement('span');
    name.className = 'toc-title';
    name.textContent = title;
    name.style.cssText = 'flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap';
    name.title = title;
    const number = document.createElement('span');
    number.className = 'toc-pg';
    number.textContent = String(page);
    item.append(name, number);
    // Straight to the page: a contents jump is not a page turn of the reading record.
    item.addEventListener('click', () => renderTxtPage(page));
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') renderTxtPage(page);
    });
    return item;
  });
  list.replaceChildren(...items);
}

// Book markup (HTML, Markdown, Word) carries its ids with a prefix, so that no book id can shadow
// a name of the page's window; its links still name the plain id.
const BOOK_ID_PREFIX = 'user-content-';

function pageIndexHolding(id) {
  const probes = [id, `${BOOK_ID_PREFIX}${id}`].map((name) => `id="${name.replace(/"/g, '&quot;')}"`);
  return state.txtPages.findIndex((page) => page.type === 'html' && probes.some((probe) => page.html.includes(probe)));
}

function findTarget(viewer, id) {
  const names = [id, `${BOOK_ID_PREFIX}${id}`].map((name) => CSS.escape(name));
  return viewer.querySelector(names.map((name) => `[id="${name}"], a[name="${name}"]`).join(', '));
}

// A fragment may point to a page other than the one shown (footnotes sit at the end of a book).
function followFragment(viewer, id) {
  let target = findTarget(viewer, id);
  if (!target) {
    const index = pageIndexHolding(id);
    if (index >= 0) {
      renderTxtPage(index + 1);
      target = findTarget(viewer, id);
    }
  }
  if (target) target.scrollIntoView({ behavior: 'smooth', block: 'start' });
  else notify(LINK_TARGET_MISSING_NOTICE);
}

export const LINK_REFUSED_NOTICE = 'This link cannot be opened here';
export const LINK_TARGET_MISSING_NOTICE = 'The place this link points to is not in this book';
export const LINK_FAILED_NOTICE = 'Could not open the link';

function linkFailed(err) {
  console.error('opening a link failed:', err);
  notify(`${LINK_FAILED_NOTICE}: ${sanitizeErrMsg(err)}`);
}

function openExternal(url) {
  const bridge = globalThis.TavroNative;
  if (typeof bridge?.openUrl !== 'function') {
    linkFailed(new Error('no opener'));
    return;
  }
  try {
    Promise.resolve(bridge.openUrl(url)).catch(linkFailed);
  } catch (err) {
    linkFailed(err);
  }
}

function handleLinkClick(event) {
  const link = event.target?.closest?.('a[href]');
  const viewer = event.currentTarget;
  if (!link || !viewer.contains(link)) return;
  event.preventDefault();
  if (event.type !== 'click') return;
  const route = routeBookLink(link.getAttribute('href'));
  if (route.kind === 'fragment') followFragment(viewer, route.id);
  else if (route.kind === 'external') openExternal(route.url);
  // An address the reader does not open (another file of the book, a scheme no opener takes)
  // still answers the click.
  else if (!/^#?$/.test((link.getAttribute('href') ?? '').trim())) notify(LINK_REFUSED_NOTICE);
}

/** Registers the text drawer for the text-paged kinds and the viewer's link handling. */
export function initTextView() {
  registerPageDrawer(TEXT_PAGED_TYPES, renderTxtPage);
  const viewer = byId('txt-viewer');
  if (viewer) {
    viewer.addEventListener('click', handleLinkClick);
    // A middle click would otherwise open the address in a new view of its own.
    viewer.addEventListener('auxclick', handleLinkClick);
  }
}
