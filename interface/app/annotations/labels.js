// Colour labels as the user sees them: the two toolbars and their tips, and the label editor where
// the four colours are renamed. The editor borrows the box of the annotation-export dialog: the
// dialog's own nodes are set aside while the editor shows and then put back, the same nodes, so
// whatever the export dialog bound to them keeps working.

import { notify } from '../shell/notices.js';
import { DEFAULT_HL_LABELS, HIGHLIGHT_COLORS, HL_COLORS, getHlLabels, STORAGE_KEYS } from './records.js';
import { writeSetting } from '../shell/storage.js';
import { saveChecked } from './checked-save.js';
import { unsavedChangeNotice } from './commit.js';
import { renderNotesList } from './neighbours.js';
import { byId, el } from '../shell/dom.js';

export const LABEL_MAX_LENGTH = 24;
export const LABELS_SAVED_NOTICE = 'Highlight labels saved';
const FRAME_ID = 'export-modal';

/** The labels a filled-in form stands for: trimmed, at most 24 characters, empty → the default. */
export function labelsFromForm(values) {
  const labels = {};
  for (const color of HIGHLIGHT_COLORS) {
    const typed = String(values?.[color] ?? '')
      .trim()
      .slice(0, LABEL_MAX_LENGTH)
      .trim();
    labels[color] = typed || DEFAULT_HL_LABELS[color];
  }
  return labels;
}

/** Writes the labels into both toolbars; a colour whose label is empty keeps what it shows. */
export function initHlLabels() {
  const labels = getHlLabels();
  for (const color of HIGHLIGHT_COLORS) {
    const label = labels[color];
    if (!label) continue;
    const span = byId(`hl-label-${color}`);
    if (span) span.textContent = label;
    const button = byId(`hl-btn-${color}`);
    if (button) button.dataset.tip = `● ${label} — select text first`;
    for (const selButton of globalThis.document?.querySelectorAll('#sel-toolbar [data-color]') ?? []) {
      if (selButton.getAttribute('data-color') !== color) continue;
      const text = Array.from(selButton.children).find((child) => !child.classList.contains('sel-dot'));
      if (text) text.textContent = label;
    }
  }
}

// ── The editor ──────────────────────────────────────────────────────────────────────────────────

// The export dialog's own nodes while the editor shows, and whether its frame was open before.
let borrowed = null;

function frameBox() {
  return byId(FRAME_ID)?.querySelector('.modal-box') ?? null;
}

export function isHlLabelEditorOpen() {
  return borrowed !== null;
}

function labelRow(color, index, label) {
  const row = el('div', 'hl-label-row');
  const swatch = el('span', 'hl-label-swatch');
  swatch.style.background = HL_COLORS[color].dot;
  const input = el('input', 'hl-label-input');
  input.type = 'text';
  input.dataset.key = color;
  input.maxLength = LABEL_MAX_LENGTH;
  input.placeholder = `Color ${index + 1}`;
  // An empty label is shown as the placeholder's text itself, so saving the form unchanged keeps it.
  input.value = label || input.placeholder;
  input.setAttribute('aria-label', `Label of the ${color} highlights`);
  row.append(swatch, input);
  return row;
}

function editorNodes(labels) {
  const form = el('form', 'hl-label-editor');
  form.id = 'hl-label-form';
  HIGHLIGHT_COLORS.forEach((color, i) => form.appendChild(labelRow(color, i, labels[color])));
  const actions = el('div', 'modal-actions');
  const cancel = el('button', 'modal-btn modal-btn-secondary', 'Cancel');
  cancel.type = 'button';
  cancel.addEventListener('click', () => closeHlLabelEditor());
  const save = el('button', 'modal-btn modal-btn-primary', 'Save labels');
  save.type = 'submit';
  actions.append(el('span', 'modal-actions-spacer'), cancel, save);
  form.appendChild(actions);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    saveHlLabelForm();
  });
  form.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    closeHlLabelEditor();
  });
  return [
    el('div', 'modal-title', 'Highlight categories'),
    el('p', 'hl-label-intro', 'Name each colour to give your highlights structured meaning.'),
    form,
  ];
}

export function openHlLabelEditor() {
  const frame = byId(FRAME_ID);
  const box = frameBox();
  if (!frame || !box) {
    notify('The label editor is not available in this build');
    return;
  }
  const labels = getHlLabels();
  // Opened again while showing: only the fields are refreshed, the set-aside nodes stay set aside.
  if (!borrowed) borrowed = { nodes: Array.from(box.childNodes), wasOpen: frame.classList.contains('open') };
  box.replaceChildren(...editorNodes(labels));
  frame.classList.add('open');
  box.querySelector('.hl-label-input')?.focus();
}

export function closeHlLabelEditor() {
  const frame = byId(FRAME_ID);
  const box = frameBox();
  if (!borrowed || !frame || !box) return;
  const { nodes, wasOpen } = borrowed;
  borrowed = null;
  box.replaceChildren(...nodes);
  if (!wasOpen) frame.classList.remove('open');
}

/**
 * Stores the form's labels and resolves to whether they reached the disk. Labels local storage
 * refuses keep the editor open; labels it takes apply at once, and are announced as saved only
 * once the settings file holds them: when the disk refuses them there, the retry keeps trying and
 * the user is told.
 */
export async function saveHlLabelForm() {
  const values = {};
  for (const input of globalThis.document?.querySelectorAll('#hl-label-form .hl-label-input') ?? []) {
    values[input.dataset.key] = input.value;
  }
  // The same write as saveHlLabels, which ignores a refusal as its other callers want; the editor
  // must know, so that it never says "saved" for labels a restart would lose.
  const text = JSON.stringify(labelsFromForm(values));
  const store = () => writeSetting(STORAGE_KEYS.labels, text);
  if (!store()) {
    notify('Labels not saved: the change could not be stored');
    return false;
  }
  closeHlLabelEditor();
  initHlLabels();
  renderNotesList();
  // Written again through the checked save, which learns whether this write reached the disk.
  const { saved, full } = await saveChecked({ kind: 'labels', save: store, change: 'Labels changed' });
  notify(saved ? LABELS_SAVED_NOTICE : unsavedChangeNotice('Labels changed', full));
  return saved;
}
