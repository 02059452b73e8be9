// The one list of names published on the page's window: the operations that the page's markup
// calls from its `onclick=` attributes and that the other page scripts reach by name. Modules call
// each other through imports; only this list makes names global. A published name cannot be
// reassigned, so a subsystem that adds behaviour uses its owner's extension point instead.

import { state, displaySettings } from './shell/state.js';
import { notify } from './shell/notices.js';
import { showLoading, setLoadMsg, hideLoading } from './shell/loading.js';
import { showConfirm, showInlineInput } from './shell/dialogs.js';
import { sanitizeErrMsg, escHtml, cleanFileName } from './shell/text.js';
import { debounce } from './shell/debounce.js';
import { updateStatus, getCachedWordCount } from './shell/status.js';
import { setFont, setFontSize, setLineHeight, setMaxWidth, setTheme, toggleTypeDrawer } from './shell/appearance.js';
import {
  toggleSidebar,
  togglePanel,
  openPanel,
  toggleReadingMode,
  switchPTab,
  refreshAnalysis,
} from './shell/layout.js';
import { openTavroHelp, closeTavroHelp } from './shell/help.js';
import { downloadCurrentFile } from './shell/download.js';
import { toggleMenu, closeMenu, updateMenuState, cycleThemeFromMenu } from './shell/menu.js';
import {
  openPalette,
  closePalette,
  getPaletteCommands,
  renderPaletteResults,
  setPaletteSel,
  runPaletteCmd,
  highlightMatch,
  getPaletteIcon,
} from './shell/palette.js';
import { handleKey } from './shell/keyboard.js';
import { ANNOTATION_PAGE_NAMES } from './annotations/index.js';
import { LIBRARY_PAGE_NAMES } from './library/index.js';
import { LIBRARY_VIEW_PAGE_NAMES } from './library-view/index.js';
import { CATALOGUE_PAGE_NAMES } from './catalogue/index.js';
import { ANALYSIS_PANEL_PAGE_NAMES } from './analysis-panel/index.js';
import { READER_PAGE_NAMES } from './reader/index.js';
import { SPEECH_PAGE_NAMES } from './speech/index.js';
import { READING_RECORD_PAGE_NAMES } from './reading-record/index.js';
import { SEARCH_PAGE_NAMES } from './search/index.js';
import { SHARING_PAGE_NAMES } from './sharing/index.js';
import { BUNDLE_PAGE_NAMES } from './bundles/index.js';
import { BACKUP_PAGE_NAMES } from './backup/index.js';
import {
  prevPage,
  nextPage,
  goToPage,
  jumpToHighlight,
  zoomIn,
  zoomOut,
  setZoom,
  fitWidth,
  toggleSpread,
  updateProgress,
} from './reader/navigation-ui.js';
import { renderTxtPage, buildTxtTOC } from './reader/text-view.js';
import { loadFile, resetReader, setBookTitle } from './documents/load-file.js';
import { handleFileSelect, openFileFromButton, openFileOfType, handleDrop } from './documents/open-ui.js';
import { showReaderMode } from './documents/reading-surface.js';
import { getFileType } from './documents/file-types.js';
import { cleanChapterTitle } from './documents/titles.js';
import { loadPDF } from './documents/pdf/pdf-loader.js';
import { renderPDFPage } from './documents/pdf/pdf-render.js';

export const PUBLISHED_NAMES = Object.freeze({
  // Reader state and display settings shared with the other scripts.
  state,
  displaySettings,
  // Notices, loading overlay, dialogs and text helpers.
  notify,
  showLoading,
  setLoadMsg,
  hideLoading,
  showConfirm,
  showInlineInput,
  sanitizeErrMsg,
  escHtml,
  cleanFileName,
  debounce,
  // Post-load update and word count.
  updateStatus,
  getCachedWordCount,
  // Typography drawer and theme.
  setFont,
  setFontSize,
  setLineHeight,
  setMaxWidth,
  setTheme,
  toggleTypeDrawer,
  // Sidebar, analysis panel and reading mode.
  toggleSidebar,
  togglePanel,
  openPanel,
  toggleReadingMode,
  switchPTab,
  refreshAnalysis,
  // Help dialog and file download.
  openTavroHelp,
  closeTavroHelp,
  downloadCurrentFile,
  // The menu, the command palette and the page's key handler.
  toggleMenu,
  closeMenu,
  updateMenuState,
  cycleThemeFromMenu,
  openPalette,
  closePalette,
  getPaletteCommands,
  renderPaletteResults,
  setPaletteSel,
  runPaletteCmd,
  highlightMatch,
  getPaletteIcon,
  handleKey,
  // Highlights, notes, bookmarks, colour labels and mark styles.
  ...ANNOTATION_PAGE_NAMES,
  // Library store, book identity, storage adapters, save prompt and reopening.
  ...LIBRARY_PAGE_NAMES,
  // The library window, its cards and per-book operations, and the storage check.
  ...LIBRARY_VIEW_PAGE_NAMES,
  // The Gutenberg and Research tabs and the downloads into the library.
  ...CATALOGUE_PAGE_NAMES,
  // The analysis panel's keyword filter and sparklines.
  ...ANALYSIS_PANEL_PAGE_NAMES,
  // Read aloud: the bar, its voice list, playback and the page text.
  ...SPEECH_PAGE_NAMES,
  // Reading sessions, the resumption card, the sample offer and printing.
  ...READING_RECORD_PAGE_NAMES,
  // Word tooltip, concordance, entity pages, in-book and library-wide search, full-text copies.
  ...SEARCH_PAGE_NAMES,
  // Share texts, the share modal and the desktop opener for links.
  ...SHARING_PAGE_NAMES,
  // Book bundles: the export, the import and the received annotations with their banner.
  ...BUNDLE_PAGE_NAMES,
  // The backup file: its dialog, export and import, and the builder and merge cloud sync shares.
  ...BACKUP_PAGE_NAMES,
  // Page turns, zoom, spread and progress; the text viewer.
  prevPage,
  nextPage,
  goToPage,
  jumpToHighlight,
  zoomIn,
  zoomOut,
  setZoom,
  fitWidth,
  toggleSpread,
  updateProgress,
  renderTxtPage,
  buildTxtTOC,
  // The reading strip of reading mode and the open-book tabs.
  ...READER_PAGE_NAMES,
  // Opening a document (the bridge hands dropped and launch files to loadFile by name).
  loadFile,
  resetReader,
  setBookTitle,
  getFileType,
  cleanChapterTitle,
  handleFileSelect,
  openFileFromButton,
  openFileOfType,
  handleDrop,
  showReaderMode,
  loadPDF,
  renderPDFPage,
});

export function publishNames(target = globalThis.window, names = PUBLISHED_NAMES) {
  for (const [name, value] of Object.entries(names)) {
    Object.defineProperty(target, name, { value, writable: false, enumerable: true, configurable: false });
  }
}
