// The command palette: the table of every command the reader offers, its search and grouping, the
// keyboard selection in its list and running the chosen entry. The table is rebuilt on every
// render, so what is offered and the colour labels always follow the current state.

import { state, isDocumentOpen } from './state.js';
import { escHtml } from './text.js';
import { showInlineInput } from './dialogs.js';
import { setTheme, setFont } from './appearance.js';
import { toggleReadingMode, toggleSidebar, togglePanel, switchPTab, refreshAnalysis } from './layout.js';
import { downloadCurrentFile } from './download.js';
import { openTavroHelp } from './help.js';
import { pageOperation, prevPage, nextPage, goToPage, zoomIn, zoomOut, fitWidth, highlight, addNote, addBookmark, updateAnnotationBtnArmed } from './page-operations.js';

export const EMPTY_QUERY_LEAD_COUNT = 8;
export const NO_MATCH_TEXT = 'No matching commands';
export const TOC_FLASH_MS = 600;

const byId = (id) => globalThis.document?.getElementById(id) ?? null;


// Several commands apply a choice the way its button does, so the button is marked as chosen too.
function nthElement(selector, index) {
  return globalThis.document?.querySelectorAll(selector)[index] ?? null;
}

const setThemeChoice = (theme, index) => () => setTheme(theme, nthElement('.theme-swatch', index));
const setFontChoice = (family, index) => () => setFont(family, nthElement('.font-opt', index));
const panelTab = (name, index) => () => switchPTab(name, nthElement('.ptab', index));
const shareVia = (channel, kind) => () => {
  const text = pageOperation('buildShareText')(kind);
  return pageOperation('doShare')(channel, text);
};

function command(group, icon, label, sub, shortcut, action, show = true) {
  return { group, icon, label, sub, shortcut, action, show: Boolean(show) };
}

/** The colour labels of the highlights, as the annotations keep them; none before they are set up. */
function highlightLabels() {
  const read = globalThis.window?.getHlLabels;
  return typeof read === 'function' ? read() : {};
}

/** The built-in table for the state `s`, in list order. */
export function basePaletteCommands(s = state, labels = highlightLabels()) {
  const open = isDocumentOpen(s);
  const text = Boolean(s.fullText);
  return [
    command('Navigate', 'nav', 'Previous page', 'Go to previous page', '←', prevPage, open),
    command('Navigate', 'nav', 'Next page', 'Go to next page', '→', nextPage, open),
    command('Navigate', 'nav', 'Go to page…', 'Jump to a specific page', '', 'promptPage', open),
    command('Navigate', 'bm', 'Add bookmark', 'Bookmark this page', '⌘B', addBookmark, open),
    command('Navigate', 'search', 'Search in book', 'Find text in the current document', '⌘F', 'openSearch', open),
    command('Navigate', 'toc', 'Table of contents', 'Open the TOC sidebar', '', 'openTOC', open),
    command('View', 'view', 'Reading mode', 'Distraction-free full-screen', '', toggleReadingMode),
    command('View', 'view', 'Toggle sidebar', 'Show or hide table of contents', '', toggleSidebar),
    command('View', 'view', 'Toggle analysis', 'Show or hide insights panel', '', togglePanel),
    command('View', 'voice', 'Read aloud', 'Open text-to-speech controls', '', pageOperation('toggleTTSBar'), open),
    command('View', 'lib', 'Library', 'Browse your saved books', '', pageOperation('toggleLibrary')),
    command('Appearance', 'theme', 'Theme: Light', 'Warm paper background', '', setThemeChoice('light', 0)),
    command('Appearance', 'theme', 'Theme: Sepia', 'Warm tinted background', '', setThemeChoice('sepia', 1)),
    command('Appearance', 'theme', 'Theme: Dark', 'Dark background', '', setThemeChoice('dark', 2)),
    command('Appearance', 'font', 'Font: Lora', 'Elegant serif', '', setFontChoice('Lora', 0)),
    command('Appearance', 'font', 'Font: Georgia', 'Classic serif', '', setFontChoice('Georgia', 1)),
    command('Appearance', 'font', 'Font: IBM Plex', 'Clean humanist sans', '', setFontChoice('IBM Plex Sans', 2)),
    command('Appearance', 'nav', 'Zoom in', 'Increase text size', '⌘+', zoomIn, open),
    command('Appearance', 'nav', 'Zoom out', 'Decrease text size', '⌘−', zoomOut, open),
    command('Appearance', 'nav', 'Fit to width', 'Zoom PDF to fill reader', '', fitWidth, open && s.fileType === 'pdf'),
    command('Analysis', 'chart', 'Overview', 'Word count, readability, POS', '', panelTab('overview', 0), text),
    command('Analysis', 'chart', 'Themes', 'Semantic theme clusters', '', panelTab('themes', 1), text),
    command('Analysis', 'chart', 'Words & keywords', 'Top keywords and sparklines', '', panelTab('words', 2), text),
    command('Analysis', 'note', 'Notes & highlights', 'Your marks and annotations', '', panelTab('notes', 4), text),
    command('Analysis', 'chart', 'Re-run analysis', 'Reprocess the current document', '', refreshAnalysis, text),
    command('Highlight', 'hl-yellow', labels.yellow, 'Gold — key ideas and main concepts', '⌘⇧H', () => highlight('yellow'), open),
    command('Highlight', 'hl-teal', labels.teal, 'Teal — evidence and supporting facts', '', () => highlight('teal'), open),
    command('Highlight', 'hl-rose', labels.rose, 'Rose — questions and uncertainties', '', () => highlight('rose'), open),
    command('Highlight', 'hl-blue', labels.blue, 'Blue — vocabulary and definitions', '', () => highlight('blue'), open),
    command('Highlight', 'note', 'Add note', 'Attach a note to your selection', '⌘⇧N', addNote, open),
    command('Highlight', 'bm', 'Add bookmark', 'Bookmark current page', '⌘B', addBookmark, open),
    command('Highlight', 'note', 'Rename highlight colours', 'Customise your four highlight labels', '', 'editHlLabels'),
    command('File', 'open', 'Open file', 'Load a PDF, EPUB, TXT or DOCX', '', () => byId('file-input')?.click()),
    command('File', 'lib', 'Save to library', 'Add current book to your library', '', pageOperation('saveCurrentToLib'), open),
    command('File', 'export', 'Export annotations', 'Save highlights and notes', '', pageOperation('openExport'), open),
    command('File', 'open', 'Print', 'Print this book', '⌘P', pageOperation('printBook'), open),
    command('File', 'dl', 'Download file', 'Re-download the current file', '', () => downloadCurrentFile(), Boolean(s._libId)),
    command('File', 'export', 'Backup & restore (.tavro)', 'Export or import all your data', '', pageOperation('openTavroBackup')),
    command('File', 'note', 'Help & format guide', 'Upgrade guide, shortcuts, .tavro format', '', openTavroHelp),
    command('Share', 'share', 'Share reading progress', 'Post how far through you are', '', shareVia('x', 'progress'), open),
    command(
      'Share',
      'share',
      'Share a highlight',
      'Post your best saved highlight',
      '',
      pageOperation('openShareModal'),
      open && s.highlights.length > 0,
    ),
    command('Share', 'share', 'Share current page quote', 'Post a sentence from where you are now', '', shareVia('x', 'quote'), open),
    command('Share', 'share', 'Share book stats', 'Word count, grade level, read time', '', shareVia('copy', 'stats'), open),
    command('Share', 'share', 'Share Tavro Reader (app)', 'Tell someone about this reader', '', () =>
      pageOperation('doShare')('copy', pageOperation('buildAppShareText')()),
    ),
    command('Share', 'share', 'Open full share options', 'Choose what to share and where', '', pageOperation('openShareModal'), open),
  ];
}

// ── Extension point ─────────────────────────────────────────────────────────────────────────────

const commandWrappers = [];

/**
 * Lets a later subsystem change the table: `wrapper(commands, state)` returns the list to offer
 * (usually the given one with its own commands appended). Wrappers run in the order added.
 * Returns a function that removes the wrapper again.
 */
export function wrapPaletteCommands(wrapper) {
  if (typeof wrapper !== 'function') throw new TypeError('a palette command wrapper must be a function');
  commandWrappers.push(wrapper);
  return () => {
    const at = commandWrappers.indexOf(wrapper);
    if (at >= 0) commandWrappers.splice(at, 1);
  };
}

/** The table for the current state: the built-in commands passed through every wrapper. */
export function getPaletteCommands() {
  let commands = basePaletteCommands();
  for (const wrapper of commandWrappers) {
    try {
      const wrapped = wrapper(commands, state);
      if (Array.isArray(wrapped)) commands = wrapped;
    } catch (err) {
      // One faulty contributor must not take the whole palette with it.
      console.warn('palette command wrapper failed:', err);
    }
  }
  return commands;
}

// ── Search ──────────────────────────────────────────────────────────────────────────────────────

function goToPageCommand(n, totalPages) {
  return command('Navigate', 'nav', `Go to page ${n}`, totalPages > 0 ? `of ${totalPages}` : '', '', () => goToPage(n));
}

/** The entries shown for `query`, in table order (there is no scoring). */
export function filterPaletteCommands(commands, query, totalPages = state.totalPages) {
  const q = String(query ?? '')
    .toLowerCase()
    .trim();
  const candidates = commands.filter((c) => c.show !== false);
  if (!q) {
    const lead = candidates.filter((c) => c.group !== 'Highlight' && c.group !== 'Share').slice(0, EMPTY_QUERY_LEAD_COUNT);
    return [...lead, ...candidates.filter((c) => c.group === 'Highlight'), ...candidates.filter((c) => c.group === 'Share')];
  }
  if (/^\d+$/.test(q)) {
    const byLabel = candidates.filter((c) => c.action !== 'promptPage' && String(c.label).toLowerCase().includes(q));
    return [goToPageCommand(Number.parseInt(q, 10), totalPages), ...byLabel];
  }
  return candidates.filter((c) => [c.label, c.sub, c.group].some((field) => String(field ?? '').toLowerCase().includes(q)));
}

/** Whether a group heading comes before each entry of `list`. */
export function groupHeadings(list, query) {
  const q = String(query ?? '').trim();
  let lastHeading = null;
  return list.map((entry) => {
    const wanted = (!q || entry.group === 'Share') && entry.group !== lastHeading;
    if (wanted) lastHeading = entry.group;
    return wanted;
  });
}

/** `text` as markup with the first occurrence of `query` (without case) marked. */
export function highlightMatch(text, query) {
  const plain = String(text ?? '');
  const q = String(query ?? '').trim();
  const at = q ? plain.toLowerCase().indexOf(q.toLowerCase()) : -1;
  if (at < 0) return escHtml(plain);
  const end = at + q.length;
  return `${escHtml(plain.slice(0, at))}<mark class="palette-match">${escHtml(plain.slice(at, end))}</mark>${escHtml(plain.slice(end))}`;
}

// ── Icons ───────────────────────────────────────────────────────────────────────────────────────

const LINE_ICONS = Object.freeze({
  nav: '<path d="M5 3l4 4-4 4"/>',
  search: '<circle cx="6" cy="6" r="4"/><path d="M9 9l3.5 3.5"/>',
  toc: '<path d="M2 3.5h10M2 7h10M2 10.5h7"/>',
  view: '<path d="M1 7s2.2-4 6-4 6 4 6 4-2.2 4-6 4-6-4-6-4z"/><circle cx="7" cy="7" r="1.8"/>',
  theme: '<circle cx="7" cy="7" r="3"/><path d="M7 1v1.5M7 11.5V13M1 7h1.5M11.5 7H13"/>',
  font: '<path d="M3 12l4-10 4 10M4.6 8h4.8"/>',
  voice: '<path d="M2 5.5h2.5L8 2.5v9L4.5 8.5H2z"/><path d="M10.5 4.5a3.5 3.5 0 010 5"/>',
  chart: '<path d="M2 12V7M6 12V3M10 12V8.5M1 12.5h12"/>',
  hl: '<path d="M3 11l6.5-6.5 1.5 1.5L4.5 12.5H3zM2 13h10"/>',
  bm: '<path d="M3.5 1.5h7v11L7 9.8l-3.5 2.7z"/>',
  note: '<path d="M3 1.5h5.5L11 4v8.5H3z"/><path d="M5 7h4M5 9.5h3"/>',
  notes: '<path d="M2.5 2.5h9v9h-9z"/><path d="M4.5 5h5M4.5 7.5h5M4.5 10h3"/>',
  open: '<path d="M1.5 3.5h4l1 1.5h6v6.5h-11z"/>',
  lib: '<path d="M2.5 2v10M5.5 2v10M8.5 2.5l3 9.5"/>',
  export: '<path d="M7 9V1.5M4 4.5l3-3 3 3M2 9.5v3h10v-3"/>',
  dl: '<path d="M7 1.5V9M4 6l3 3 3-3M2 12.5h10"/>',
  share: '<circle cx="3.5" cy="7" r="1.5"/><circle cx="10.5" cy="3" r="1.5"/><circle cx="10.5" cy="11" r="1.5"/><path d="M5 6.2l4.2-2.4M5 7.8l4.2 2.4"/>',
});

const DOT_COLOURS = Object.freeze({
  'hl-yellow': '#f0d080',
  'hl-teal': '#7ecdc0',
  'hl-rose': '#e89aaa',
  'hl-blue': '#7aafd8',
});

/** The icon markup for `key`; an unknown key shows the note icon. */
export function getPaletteIcon(key) {
  if (Object.hasOwn(DOT_COLOURS, key)) {
    return `<svg class="palette-ico" viewBox="0 0 14 14" width="14" height="14"><circle cx="7" cy="7" r="5" fill="${DOT_COLOURS[key]}"/></svg>`;
  }
  const paths = Object.hasOwn(LINE_ICONS, key) ? LINE_ICONS[key] : LINE_ICONS.note;
  return (
    '<svg class="palette-ico" viewBox="0 0 14 14" width="14" height="14" fill="none" stroke="currentColor" ' +
    `stroke-width="1.3" stroke-linecap="round" stroke-linejoin="round">${paths}</svg>`
  );
}

// ── Drawing and selection ───────────────────────────────────────────────────────────────────────

// Kept while the page lives: the list currently shown and the selected entry.
const view = { list: [], selected: 0 };

/** The shown list and the selected index, for the keys and for tests. */
export function paletteState() {
  return { list: view.list.slice(), selected: view.selected };
}

function entryElement(doc, entry, index, query) {
  const item = doc.createElement('div');
  item.className = 'palette-item';
  item.setAttribute('role', 'option');
  item.dataset.index = String(index);
  const sub = entry.sub ? `<span class="palette-sub">${escHtml(entry.sub)}</span>` : '';
  const shortcut = entry.shortcut ? `<kbd class="palette-kbd">${escHtml(entry.shortcut)}</kbd>` : '';
  item.innerHTML =
    `${getPaletteIcon(entry.icon)}<span class="palette-text"><span class="palette-label">` +
    `${highlightMatch(entry.label, query)}</span>${sub}</span>${shortcut}`;
  item.addEventListener('mouseenter', () => setPaletteSel(index));
  item.addEventListener('click', () => runPaletteCmd(index));
  return item;
}

/** Searches the table for `query`, draws the result list and selects its first entry. */
export function renderPaletteResults(query) {
  const list = filterPaletteCommands(getPaletteCommands(), query);
  view.list = list;
  view.selected = 0;
  const box = byId('palette-results');
  if (!box) return list;
  const doc = box.ownerDocument;
  box.replaceChildren();
  if (!list.length) {
    const empty = doc.createElement('div');
    empty.className = 'palette-empty';
    empty.textContent = NO_MATCH_TEXT;
    box.append(empty);
    return list;
  }
  const headings = groupHeadings(list, query);
  list.forEach((entry, index) => {
    if (headings[index]) {
      const heading = doc.createElement('div');
      heading.className = 'palette-group';
      heading.textContent = entry.group;
      box.append(heading);
    }
    box.append(entryElement(doc, entry, index, query));
  });
  setPaletteSel(0);
  return list;
}

/** Selects entry `i` of the shown list (clamped) and scrolls it into view. */
export function setPaletteSel(i) {
  if (!view.list.length) return;
  view.selected = Math.min(Math.max(0, i), view.list.length - 1);
  const box = byId('palette-results');
  if (!box) return;
  for (const item of box.querySelectorAll('.palette-item')) {
    const on = Number(item.dataset.index) === view.selected;
    item.classList.toggle('sel', on);
    item.setAttribute('aria-selected', on ? 'true' : 'false');
    if (on) item.scrollIntoView?.({ block: 'nearest' });
  }
}

// ── Opening, closing and running ────────────────────────────────────────────────────────────────

export function isPaletteOpen() {
  return Boolean(byId('palette')?.classList.contains('open'));
}

/** Opens the palette with the query `prefill` and focuses its input. */
export function openPalette(prefill = '') {
  const query = typeof prefill === 'string' ? prefill : '';
  byId('palette-backdrop')?.classList.add('open');
  byId('palette')?.classList.add('open');
  const input = byId('palette-input');
  if (input) input.value = query;
  renderPaletteResults(query);
  input?.focus();
}

export function closePalette() {
  byId('palette')?.classList.remove('open');
  byId('palette-backdrop')?.classList.remove('open');
}

function promptForPage() {
  const total = state.totalPages;
  const question = total > 0 ? `Go to page (1–${total}):` : 'Go to page:';
  showInlineInput(question, String(state.currentPage), (answer) => {
    const n = Number.parseInt(String(answer ?? '').trim(), 10);
    if (Number.isInteger(n) && n > 0) goToPage(n);
  });
}

// Restarting a CSS animation needs the class removed and a layout in between.
function flashSidebarHead() {
  const head = globalThis.document?.querySelector('#sidebar .sidebar-head') ?? globalThis.document?.querySelector('.sidebar-head');
  if (!head) return;
  head.classList.remove('flash');
  void head.offsetWidth;
  head.classList.add('flash');
  setTimeout(() => head.classList.remove('flash'), TOC_FLASH_MS);
}

function showContents() {
  if (!state.sidebarOpen) toggleSidebar();
  const list = byId('toc-list');
  if (list) list.scrollTop = 0;
  flashSidebarHead();
}

const NAMED_ACTIONS = Object.freeze({
  promptPage: promptForPage,
  openSearch: () => pageOperation('openSearch')(),
  openTOC: showContents,
  editHlLabels: () => pageOperation('openHlLabelEditor')(),
});

/** Runs entry `i` of the shown list; an index that no longer exists does nothing. */
export function runPaletteCmd(i) {
  const entry = view.list[i];
  if (!entry) return;
  closePalette();
  const { action } = entry;
  if (typeof action === 'function') action();
  else if (typeof action === 'string' && Object.hasOwn(NAMED_ACTIONS, action)) NAMED_ACTIONS[action]();
}

// Escape first disarms an armed highlight colour or note mode; only with nothing armed does it close.
function onPaletteInputKey(event) {
  if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    setPaletteSel(view.selected + (event.key === 'ArrowDown' ? 1 : -1));
  } else if (event.key === 'Enter') {
    event.preventDefault();
    runPaletteCmd(view.selected);
  } else if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    if (state._pendingHighlightColor || state._pendingNoteMode) updateAnnotationBtnArmed(null);
    else closePalette();
  }
}

/** Connects the palette's input; the backdrop and header buttons call the published names. */
export function initPalette(doc = globalThis.document) {
  const input = doc?.getElementById('palette-input');
  if (!input || input._tavroPaletteBound) return;
  input._tavroPaletteBound = true;
  input.addEventListener('input', () => renderPaletteResults(input.value));
  input.addEventListener('keydown', onPaletteInputKey);
}
