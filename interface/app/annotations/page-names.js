// Annotation operations published on the page's window: those the markup calls (colour buttons,
// Note, Mark, the mark-style menu, the notes filter) and those other subsystems reach by name.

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
import { renderNotesPanel, filterNotes, setNoteFilter, deleteHighlight } from './notes-panel.js';
import { renderBookmarks, deleteBookmark } from './bookmarks.js';
import { renderMarginMarks } from './margin-marks.js';
import { getAllTags, persistAllTags, addTagToHighlight, removeTagFromHighlight } from './tags.js';
import {
  showTagPrompt,
  addTagFromInput,
  renderTagChips,
  renderTagSuggestions,
  dismissTagPrompt,
} from './tag-prompt.js';
import { initHlLabels, openHlLabelEditor, closeHlLabelEditor, saveHlLabelForm } from './labels.js';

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
  // Called with no arguments or plain values from the markup and other scripts.
  renderNotesPanel: () => renderNotesPanel(),
  filterNotes,
  setNoteFilter,
  deleteHighlight: (id) => deleteHighlight(id),
  renderBookmarks: () => renderBookmarks(),
  deleteBookmark: (id) => deleteBookmark(id),
  renderMarginMarks: () => renderMarginMarks(),
  showTagPrompt,
  addTagFromInput,
  addTagToHighlight: (id, tag) => addTagToHighlight(id, tag),
  removeTagFromHighlight: (id, tag) => removeTagFromHighlight(id, tag),
  renderTagChips,
  renderTagSuggestions,
  dismissTagPrompt,
  getAllTags: () => getAllTags(),
  persistAllTags: () => persistAllTags(),
  initHlLabels,
  openHlLabelEditor,
  closeHlLabelEditor,
  saveHlLabelForm,
});
