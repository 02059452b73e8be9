// Turning what the user selects into annotations: capturing selections (the whole main document,
// which holds text pages and PDF text layers, and each EPUB section document), the floating
// selection toolbar, the armed colour and note modes of the main toolbar, and the three commands
// `highlight`, `addNote` and `addBookmark`.

import { state, isTextPaged } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { showInlineInput } from '../shell/dialogs.js';
import { DEFAULT_HL_LABELS, HIGHLIGHT_COLORS, HL_COLORS, getHlLabels, labelOrName, makeBookmarkRecord, makeHighlightRecord } from './records.js';
import { saveAnnotationsChecked, unsavedNotice } from './checked-save.js';
import { callAnnotationNeighbour, renderNotesList } from './neighbours.js';
import { reapplyEpubHighlights, repaintPdfLayers, repaintTextViewer } from './paint.js';
import { byId } from '../shell/dom.js';

export const EPUB_REPAINT_DELAY_MS = 100;
export const TAG_PROMPT_DELAY_MS = 200;
const TOOLBAR_MARGIN_PX = 8;
const TOOLBAR_LIFT_PX = 44;
const MAIN_SELECTION_GAP_PX = 8;

// Controls that act on the current selection: a mouseup on them must not capture it again, or a
// colour pressed after a highlight would highlight the same text a second time.
const SELECTION_CONTROLS = ['sel-toolbar', 'annotation-btns', 'tag-prompt'];
// A click on these keeps the selection toolbar up.
const TOOLBAR_KEEPERS = ['sel-toolbar', 'word-tooltip', 'annotation-btns', 'tag-prompt'];

// The selection and the armed modes live in the reader state (`currentSelection`,
// `_pendingHighlightColor`, `_pendingNoteMode`), so that the reader reset forgets them with the
// rest of the open book.

function insideAny(target, ids) {
  for (let node = target; node; node = node.parentNode) {
    if (node.id && ids.includes(node.id)) return true;
  }
  return false;
}

/** The selection, armed colour and note mode, for display and for tests. */
export function annotationSelectionState() {
  return {
    currentSelection: state.currentSelection ?? null,
    pendingHighlightColor: state._pendingHighlightColor ?? null,
    pendingNoteMode: Boolean(state._pendingNoteMode),
  };
}

/** The reader reset: forget the selection and disarm both modes. */
export function resetAnnotationSelection() {
  state.currentSelection = null;
  state._pendingHighlightColor = null;
  state._pendingNoteMode = false;
  updateAnnotationBtnArmed(null);
  hideSelToolbar();
}

function epubHrefNow(s = state) {
  if (s.fileType !== 'epub' || !s.epubRendition) return null;
  try {
    return s.epubRendition.currentLocation()?.start?.href ?? null;
  } catch {
    return null;
  }
}

// ── Selection toolbar ───────────────────────────────────────────────────────────────────────────

function toolbarButton(text, onClick, className = 'sel-btn') {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = className;
  if (text) button.textContent = text;
  button.addEventListener('click', onClick);
  return button;
}

/** Fills the selection toolbar: four colours, "+ Note" and "Lookup". */
export function buildSelToolbar() {
  const bar = byId('sel-toolbar');
  if (!bar) return;
  bar.replaceChildren();
  const labels = getHlLabels();
  for (const color of HIGHLIGHT_COLORS) {
    const button = toolbarButton('', () => highlight(color));
    button.dataset.color = color;
    const dot = document.createElement('span');
    dot.className = 'sel-dot';
    dot.style.background = HL_COLORS[color].dot;
    const label = document.createElement('span');
    label.id = `sel-label-${color}`;
    label.className = 'sel-label';
    // A colour whose stored label is empty shows its default text rather than a blank button.
    label.textContent = labels[color] || DEFAULT_HL_LABELS[color];
    button.append(dot, label);
    bar.appendChild(button);
  }
  bar.appendChild(toolbarButton('+ Note', () => addNote()));
  bar.appendChild(
    toolbarButton('Lookup', () => {
      hideSelToolbar();
      callAnnotationNeighbour('lookupWord');
    }),
  );
}

function refreshSelToolbarLabels() {
  const labels = getHlLabels();
  for (const color of HIGHLIGHT_COLORS) {
    const label = byId(`sel-label-${color}`);
    // An empty label keeps the text the button already shows.
    if (label && labels[color]) label.textContent = labels[color];
  }
}

/** Centres the toolbar over (x, y), at least 8 px inside the window's left, top and right edges. */
export function showSelToolbar(x, y) {
  const bar = byId('sel-toolbar');
  if (!bar) return;
  if (!bar.firstChild) buildSelToolbar();
  refreshSelToolbarLabels();
  bar.classList.add('visible');
  const width = bar.offsetWidth || 0;
  const windowWidth = globalThis.innerWidth ?? 0;
  const left = Math.max(TOOLBAR_MARGIN_PX, Math.min(x - width / 2, windowWidth - width - TOOLBAR_MARGIN_PX));
  const top = Math.max(TOOLBAR_MARGIN_PX, y - TOOLBAR_LIFT_PX);
  bar.style.left = `${left}px`;
  bar.style.top = `${top}px`;
}

export function hideSelToolbar() {
  byId('sel-toolbar')?.classList.remove('visible');
}

// ── Armed modes ─────────────────────────────────────────────────────────────────────────────────

/**
 * Redraws the annotation group for `armed`: a colour, "note" or null. Null also disarms both
 * modes, because its callers (the reader reset, Escape in the palette) mean "nothing is armed".
 */
export function updateAnnotationBtnArmed(armed) {
  if (armed === null || armed === undefined) {
    state._pendingHighlightColor = null;
    state._pendingNoteMode = false;
  }
  const labels = getHlLabels();
  for (const color of HIGHLIGHT_COLORS) {
    const button = byId(`hl-btn-${color}`);
    if (!button) continue;
    button.classList.remove('active');
    button.style.outline = '';
    button.dataset.tip = `● ${labelOrName(color, labels)} — select text first`;
  }
  const noteButton = noteButtonElement();
  if (noteButton) {
    noteButton.classList.remove('active');
    noteButton.dataset.tip = 'Add note to selection';
  }
  if (HIGHLIGHT_COLORS.includes(armed)) {
    const button = byId(`hl-btn-${armed}`);
    if (button) {
      button.classList.add('active');
      button.style.outline = '2px solid var(--gold)';
      button.dataset.tip = `● ${labelOrName(armed, labels)} mode ON — now drag to select text`;
    }
  } else if (armed === 'note' && noteButton) {
    noteButton.classList.add('active');
    noteButton.dataset.tip = '📝 Note mode ON — now drag to select text';
  }
}

function noteButtonElement() {
  const group = byId('annotation-btns');
  if (!group) return null;
  for (const button of group.querySelectorAll('button')) {
    if (button.getAttribute('onclick') === 'addNote()') return button;
  }
  return null;
}

// ── Commands ────────────────────────────────────────────────────────────────────────────────────

// A new record is announced only once its save has reached the disk; one that could not be stored
// stays (the retry or the next save that succeeds keeps it) and the notice says so. Resolves to
// whether it was stored.
async function saveAndTell(success, what) {
  const { saved, full } = await saveAnnotationsChecked({ change: `${what} added` });
  notify(saved ? success : unsavedNotice(what, full));
  return saved;
}

function repaintAfterHighlight(s = state) {
  if (s.fileType === 'epub') setTimeout(() => reapplyEpubHighlights(s), EPUB_REPAINT_DELAY_MS);
  else if (isTextPaged(s)) setTimeout(() => repaintTextViewer(s), 0);
  else if (s.fileType === 'pdf') setTimeout(() => repaintPdfLayers(s), 0);
}

let lastSave = Promise.resolve(true);

/** The save of the newest highlight, note or bookmark: resolves to whether it was stored. */
export function lastAnnotationSave() {
  return lastSave;
}

/** Highlights the current selection in `color`; with none, arms or disarms that colour. */
export function highlight(color) {
  const labels = getHlLabels();
  if (!state.currentSelection?.text) {
    state._pendingNoteMode = false;
    if (state._pendingHighlightColor === color) {
      state._pendingHighlightColor = null;
      updateAnnotationBtnArmed(null);
      notify('Highlight mode off');
    } else {
      state._pendingHighlightColor = color;
      updateAnnotationBtnArmed(color);
      notify(`● ${labelOrName(color, labels)} — now select text to highlight`);
    }
    return null;
  }
  const taken = state.currentSelection;
  state.currentSelection = null;
  const record = makeHighlightRecord({ text: taken.text, page: taken.page, color, epubHref: epubHrefNow() });
  state.highlights.push(record);
  const saving = saveAndTell(`Highlighted: ${labelOrName(record.color, labels)}`, 'Highlight');
  renderNotesList();
  hideSelToolbar();
  repaintAfterHighlight();
  setTimeout(() => callAnnotationNeighbour('showTagPrompt', record.id), TAG_PROMPT_DELAY_MS);
  lastSave = saving;
  return record;
}

/** Asks for a note on the current selection; with none, toggles note mode. */
export function addNote() {
  if (!state.currentSelection?.text) {
    state._pendingHighlightColor = null;
    if (state._pendingNoteMode) {
      state._pendingNoteMode = false;
      updateAnnotationBtnArmed(null);
      notify('Note mode off');
    } else {
      state._pendingNoteMode = true;
      updateAnnotationBtnArmed('note');
      notify('📝 Note mode — now select text');
    }
    return;
  }
  const taken = { ...state.currentSelection };
  state.currentSelection = null;
  hideSelToolbar();
  showInlineInput('Add a note:', '', (note) => {
    const record = makeHighlightRecord({
      text: taken.text,
      page: taken.page,
      color: 'yellow',
      note,
      epubHref: epubHrefNow(),
    });
    state.highlights.push(record);
    lastSave = saveAndTell('Note added', 'Note');
    renderNotesList();
    // A note marks its passage at once, as a highlight does.
    repaintAfterHighlight();
  });
}

/** Asks for a name and bookmarks the current page. */
export function addBookmark() {
  const defaultLabel = `Page ${state.currentPage}`;
  showInlineInput('Name this bookmark:', defaultLabel, (label) => {
    const record = makeBookmarkRecord({
      label: label || defaultLabel,
      page: state.currentPage,
      fileType: state.fileType,
      epubHref: epubHrefNow(),
    });
    state.bookmarks.push(record);
    lastSave = saveAndTell('Bookmark added', 'Bookmark');
    callAnnotationNeighbour('renderBookmarks');
  });
}

// ── Capture ─────────────────────────────────────────────────────────────────────────────────────

/** Takes a selection; returns true when an armed mode used it at once. */
function captureSelection(text) {
  state.currentSelection = { text, page: state.currentPage };
  if (state._pendingHighlightColor) {
    const color = state._pendingHighlightColor;
    state._pendingHighlightColor = null;
    updateAnnotationBtnArmed(null);
    highlight(color);
    return true;
  }
  if (state._pendingNoteMode) {
    state._pendingNoteMode = false;
    updateAnnotationBtnArmed(null);
    addNote();
    return true;
  }
  return false;
}

function selectedText(selection) {
  if (!selection || selection.isCollapsed || selection.rangeCount === 0) return '';
  return String(selection.toString()).trim();
}

/** Mouseup anywhere in the main document (PDF layers, text pages and the interface's own text). */
export function onMainMouseUp(event) {
  if (insideAny(event?.target, SELECTION_CONTROLS)) return;
  const selection = globalThis.getSelection?.() ?? document.getSelection();
  const text = selectedText(selection);
  if (!text) {
    hideSelToolbar();
    return;
  }
  if (captureSelection(text)) return;
  const rect = selection.getRangeAt(0).getBoundingClientRect();
  showSelToolbar(rect.left + rect.width / 2, rect.top - MAIN_SELECTION_GAP_PX);
}

/** Mouseup in one EPUB section document, whose frame sits somewhere in the main window. */
export function onSectionMouseUp(doc) {
  const selection = doc.getSelection?.() ?? doc.defaultView?.getSelection?.();
  const text = selectedText(selection);
  if (!text) return;
  if (captureSelection(text)) {
    try {
      selection.removeAllRanges();
    } catch {
      // the section may have been replaced meanwhile
    }
    return;
  }
  try {
    const rect = selection.getRangeAt(0).getBoundingClientRect();
    const frame = doc.defaultView.frameElement.getBoundingClientRect();
    showSelToolbar(frame.left + rect.left + rect.width / 2, frame.top + rect.top);
  } catch {
    hideSelToolbar();
  }
}

const capturedSections = new WeakSet();

/** Installs the capture on one EPUB section document, once per document (EPUB loader). */
export function installSectionCapture(doc) {
  if (!doc || capturedSections.has(doc)) return;
  capturedSections.add(doc);
  doc.addEventListener('mouseup', () => onSectionMouseUp(doc));
}

function onMainClick(event) {
  if (insideAny(event.target, TOOLBAR_KEEPERS)) return;
  // The click that ends a drag over one element comes right after the mouseup that showed the
  // toolbar; only a click that leaves no selection behind means "somewhere else".
  if (selectedText(globalThis.getSelection?.() ?? document.getSelection())) return;
  hideSelToolbar();
  callAnnotationNeighbour('hideWordTooltip');
}

function onMainDoubleClick(event) {
  const selection = globalThis.getSelection?.() ?? document.getSelection();
  if (!selection || selection.isCollapsed) return;
  const word = String(selection.toString())
    .trim()
    .toLowerCase()
    .replace(/[^a-z]/g, '');
  if (word && Object.hasOwn(state.wordFreqMap ?? {}, word)) {
    callAnnotationNeighbour('showWordTooltip', word, event.clientX, event.clientY);
  }
}

let installed = false;

/** The main document's listeners and the toolbar's buttons; once per page. */
export function initSelection() {
  if (installed || !globalThis.document) return;
  installed = true;
  buildSelToolbar();
  document.addEventListener('mouseup', onMainMouseUp);
  document.addEventListener('click', onMainClick);
  document.addEventListener('dblclick', onMainDoubleClick);
}
