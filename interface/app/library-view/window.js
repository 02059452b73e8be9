// The library window: its fixed structure (tabs, toolbar, body, footer), opening and closing, the
// view and grouping buttons, the tabs and "Add book". The structure holds no record data, so it is
// written once as markup; everything from records is built by the render with DOM operations.

import { SORT_ORDERS } from './model.js';
import { libraryView, renderLibrary } from './render.js';
import { clearLibrary } from './operations.js';
import { isSubjectFilterVisible } from './subject-filter.js';

export const ADD_FILE_DELAY_MS = 80;

let activeTab = 'local';

/** The tab showing: "local", "gutenberg", "research" or "readlist". */
export function getActiveLibTab() {
  return activeTab;
}

const TAB_PANELS = {
  gutenberg: { id: 'gutenberg-panel', title: 'Public-domain catalogue', text: 'Browsing and downloading free classics is not available in this version yet.' },
  research: { id: 'research-panel', title: 'Research search', text: 'Searching preprints and scholarly works is not available in this version yet.' },
  readlist: { id: 'readlist-panel' },
};

const READLIST_PANEL = `
  <div id="readlist-panel" class="lib-tab-panel readlist-panel" hidden>
    <div class="readlist-header">
      <span class="readlist-header-title">★ Saved books &amp; papers</span>
      <button id="readlist-clear" class="lib-foot-btn readlist-clear" type="button" title="Remove every hearted item (library tags untouched)">Clear all</button>
    </div>
    <div id="readlist-panel-body" class="readlist-body"></div>
  </div>`;

const SORT_OPTIONS = SORT_ORDERS.map(([value, label]) => `<option value="${value}">${label}</option>`).join('');

const PANEL_MARKUP = `
  <div class="lib-header">
    <div class="lib-tabs" role="tablist">
      <button id="lib-tab-local" class="lib-tab active" type="button" data-tab="local">Library</button>
      <button id="lib-tab-gutenberg" class="lib-tab" type="button" data-tab="gutenberg"><span class="lib-tab-ico" aria-hidden="true">📚</span>Gutenberg</button>
      <button id="lib-tab-research" class="lib-tab" type="button" data-tab="research"><svg class="ico" aria-hidden="true"><use href="#ico-search"/></svg>Research</button>
      <button id="lib-tab-readlist" class="lib-tab" type="button" data-tab="readlist">★ Saved<span id="readlist-count" class="lib-tab-badge" hidden></span></button>
    </div>
    <span id="lib-count" class="lib-count-pill"></span>
    <button class="lib-close" type="button" title="Close" aria-label="Close"><svg class="ico"><use href="#ico-close"/></svg></button>
  </div>
  <div id="lib-toolbar" class="lib-toolbar">
    <div class="lib-seg">
      <button id="lib-btn-grid" class="lib-tool active" type="button" title="Grid view" data-view="grid">▦</button>
      <button id="lib-btn-list" class="lib-tool" type="button" title="List view" data-view="list">☰</button>
    </div>
    <button id="lib-btn-subjects" class="lib-tool" type="button" title="Filter by subject" hidden>🏷</button>
    <div class="lib-seg">
      <button id="lib-btn-grouped" class="lib-tool lib-tool-text active" type="button" title="Group by theme" data-grouped="1">Grouped</button>
      <button id="lib-btn-ungrouped" class="lib-tool lib-tool-text" type="button" title="All books" data-grouped="0">All</button>
    </div>
    <span class="lib-toolbar-gap"></span>
    <label class="lib-sort-label" for="lib-sort">Sort</label>
    <select id="lib-sort" class="lib-sort">${SORT_OPTIONS}</select>
  </div>
  <div id="lib-filter-bar" class="lib-filter-bar" hidden></div>
  <div id="lib-status-filter" class="lib-status-filter"></div>
  <div id="lib-body" class="lib-body">
    <div id="lib-empty" class="lib-empty">
      <svg class="lib-empty-icon" viewBox="0 0 24 24" aria-hidden="true"><use href="#ico-library"/></svg>
      <p class="lib-empty-title">No books yet.</p>
      <button class="modal-btn modal-btn-primary lib-empty-add" type="button">Add your first book</button>
      <p class="lib-empty-hint">PDF, EPUB, TXT or DOCX</p>
    </div>
    <div id="lib-content" class="lib-content" hidden></div>
  </div>
  ${Object.entries(TAB_PANELS)
    .filter(([tab]) => tab !== 'readlist')
    .map(([, p]) => `<div id="${p.id}" class="lib-tab-panel" hidden><div class="lib-tab-empty"><p class="lib-empty-title">${p.title}</p><p class="lib-empty-hint">${p.text}</p></div></div>`)
    .join('')}
  ${READLIST_PANEL}
  <div id="lib-footer" class="lib-footer">
    <button class="lib-foot-btn lib-foot-add" type="button">+ Add book</button>
    <button class="lib-foot-btn lib-foot-folder" type="button" hidden>New folder</button>
    <span class="lib-foot-note">Stored locally</span>
    <button class="lib-foot-btn lib-foot-clear" type="button">Clear all</button>
  </div>`;

function modal() {
  return document.getElementById('library-modal');
}

function logRenderFailure(err) {
  console.error('library render failed:', err);
}

/** Opens or closes the window; opening renders the Library tab anew, on whatever tab shows. */
export function toggleLibrary() {
  const m = modal();
  if (!m) return undefined;
  const open = m.classList.toggle('open');
  if (!open) return undefined;
  refreshOptionalControls();
  return renderLibrary().catch(logRenderFailure);
}

export function closeLibrary() {
  modal()?.classList.remove('open');
}

function markPair(activeId, otherId) {
  document.getElementById(activeId)?.classList.add('active');
  document.getElementById(otherId)?.classList.remove('active');
}

export function setLibView(view) {
  libraryView.view = view === 'list' ? 'list' : 'grid';
  if (libraryView.view === 'list') markPair('lib-btn-list', 'lib-btn-grid');
  else markPair('lib-btn-grid', 'lib-btn-list');
  return renderLibrary().catch(logRenderFailure);
}

export function setLibGrouped(grouped) {
  libraryView.grouped = Boolean(grouped);
  if (libraryView.grouped) markPair('lib-btn-grouped', 'lib-btn-ungrouped');
  else markPair('lib-btn-ungrouped', 'lib-btn-grouped');
  return renderLibrary().catch(logRenderFailure);
}

function showLocalParts(show) {
  for (const id of ['lib-toolbar', 'lib-status-filter', 'lib-body', 'lib-footer']) {
    const part = document.getElementById(id);
    if (part) part.hidden = !show;
  }
  const filterBar = document.getElementById('lib-filter-bar');
  if (filterBar) filterBar.hidden = !show || !isSubjectFilterVisible();
}

const TAB_LOADERS = {
  gutenberg: () => {
    if (!globalThis.getGbCurrentUrl?.()) globalThis.gutenbergPopular?.(document.getElementById('gb-pill-popular'));
  },
  research: () => {
    if (!document.getElementById('research-results')?.childElementCount) globalThis.researchBrowse?.('recent', document.getElementById('rp-recent'));
  },
  readlist: () => globalThis.renderReadingList?.(),
};

/** Shows one tab; the book list is not rendered again by the switch. */
export function switchLibTab(tab) {
  activeTab = Object.hasOwn(TAB_PANELS, tab) ? tab : 'local';
  for (const p of Object.values(TAB_PANELS)) {
    const panel = document.getElementById(p.id);
    if (panel) panel.hidden = true;
  }
  for (const button of document.querySelectorAll('#library-modal .lib-tab')) button.classList.toggle('active', button.dataset.tab === activeTab);
  showLocalParts(activeTab === 'local');
  if (activeTab === 'local') return;
  document.getElementById(TAB_PANELS[activeTab].id).hidden = false;
  try {
    TAB_LOADERS[activeTab]();
  } catch (err) {
    console.warn('library tab failed:', err);
  }
}

/** Closes the window and, a moment later, opens the page's file chooser. */
export function libAddFile() {
  toggleLibrary();
  setTimeout(() => document.getElementById('file-input')?.click(), ADD_FILE_DELAY_MS);
}

// Controls of subsystems built later show once their operation exists.
function refreshOptionalControls() {
  const subjects = document.getElementById('lib-btn-subjects');
  if (subjects) subjects.hidden = typeof globalThis.toggleSubjectFilter !== 'function';
  const folder = document.querySelector('#library-modal .lib-foot-folder');
  if (folder) folder.hidden = typeof globalThis.libCreateFolder !== 'function';
}

function bind(panel, selector, handler) {
  panel.querySelector(selector)?.addEventListener('click', handler);
}

/** Fills the window's panel once and binds its controls. */
export function buildLibraryWindow() {
  const panel = modal()?.querySelector('.library-panel');
  if (!panel || panel.childElementCount > 0) return;
  panel.setAttribute('role', 'dialog');
  panel.setAttribute('aria-label', 'Library');
  panel.innerHTML = PANEL_MARKUP;
  for (const button of panel.querySelectorAll('.lib-tab')) button.addEventListener('click', () => switchLibTab(button.dataset.tab));
  bind(panel, '.lib-close', () => toggleLibrary());
  bind(panel, '#lib-btn-grid', () => setLibView('grid'));
  bind(panel, '#lib-btn-list', () => setLibView('list'));
  bind(panel, '#lib-btn-grouped', () => setLibGrouped(true));
  bind(panel, '#lib-btn-ungrouped', () => setLibGrouped(false));
  bind(panel, '#lib-btn-subjects', () => globalThis.toggleSubjectFilter?.());
  bind(panel, '.lib-empty-add', () => libAddFile());
  bind(panel, '.lib-foot-add', () => libAddFile());
  bind(panel, '.lib-foot-folder', () => globalThis.libCreateFolder?.());
  bind(panel, '.lib-foot-clear', () => clearLibrary());
  panel.querySelector('#lib-sort')?.addEventListener('change', () => renderLibrary().catch(() => {}));
  refreshOptionalControls();
}
