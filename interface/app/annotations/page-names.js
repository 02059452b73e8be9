// Annotation operations published on the page's window: those the markup calls (colour buttons,
// Note, Mark, the mark-style menu) and those other subsystems reach by name.

import {
  HL_COLORS,
  HL_BG_EPUB_MAP,
  DEFAULT_HL_LABELS,
  HL_STYLES,
  buildMarkCSS,
  getCurrentBookKey,
  getHlLabels,
  getHlStyle,
  saveHlLabels,
  persist,
} from './records.js';
import { setHlStyle, initHlStyle } from './style.js';
import {
  highlight,
  addNote,
  addBookmark,
  showSelToolbar,
  hideSelToolbar,
  updateAnnotationBtnArmed,
} from './selection.js';
import {
  applyTxtHighlights,
  restoreHighlights,
  reapplyEpubHighlights,
  debouncedReapplyEpubHighlights,
  highlightTextInDoc,
  unpaintHighlight,
} from './paint.js';

export const ANNOTATION_PAGE_NAMES = Object.freeze({
  HL_COLORS,
  HL_BG_EPUB_MAP,
  DEFAULT_HL_LABELS,
  HL_STYLES,
  buildMarkCSS,
  getCurrentBookKey,
  getHlLabels,
  saveHlLabels,
  getHlStyle,
  setHlStyle,
  initHlStyle,
  // Called with no arguments from other scripts: always the page's state and storage.
  persist: () => persist(),
  highlight,
  addNote,
  addBookmark,
  showSelToolbar,
  hideSelToolbar,
  updateAnnotationBtnArmed,
  applyTxtHighlights: (container, pageNum) => applyTxtHighlights(container, pageNum),
  restoreHighlights: () => restoreHighlights(),
  reapplyEpubHighlights: () => reapplyEpubHighlights(),
  debouncedReapplyEpubHighlights,
  highlightTextInDoc,
  unpaintHighlight: (id) => unpaintHighlight(id),
});
