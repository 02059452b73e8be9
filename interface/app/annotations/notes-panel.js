// The Notes tab of the analysis panel: the open book's highlights and notes (and the received ones
// of an opened bundle) with the colour and text filters, each item going to its passage, deleting
// it, searching by one of its tags or adding tags. Every text from records is set as text.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { openPanel, switchPTab } from '../shell/layout.js';
import { jumpToHighlight } from '../reader/navigation-ui.js';
import { HL_COLORS, getCurrentBookKey, getHlLabels, labelOrName, normalColor } from './records.js';
import { callAnnotationNeighbour } from './neighbours.js';
import { unpaintHighlight } from './paint.js';
import { removeRecord } from './commit.js';
import { NOTE_FILTERS, noteExcerpt, noteMeta, notesForPanel } from './notes-model.js';
import { byId, el } from '../shell/dom.js';

// Shown whenever the list is empty, whether the book has no annotations or a filter hides them all.
export const EMPTY_NOTES_TEXT = 'No annotations yet. Select text to highlight.';
export const REVEAL_SCROLL_DELAY_MS = 100;
const FOCUS_FLASH_MS = 1600;

// The text filter lasts for the run, like the colour filter in `state.noteFilter`.
let noteQuery = '';

/** Runs `action` on a click that must not also reach the item around it. */
function onOwnClick(node, action) {
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    action();
  });
}

function receivedHighlights() {
  const list = callAnnotationNeighbour('getTvbSandboxedHighlights');
  return Array.isArray(list) ? list : [];
}

function currentQuery() {
  return noteQuery;
}

// ── Tag search ──────────────────────────────────────────────────────────────────────────────────

/**
 * Hands a tag to the library-wide search. Without it in this build, the notes list is filtered by
 * the tag instead, and the notice says so.
 */
export function searchByTag(tag) {
  const search = globalThis.window?.openXSearchForTag;
  if (typeof search === 'function') {
    search(tag);
    return;
  }
  setNoteQuery(`#${tag}`);
  notify(`Library search is not available in this build — showing this book's notes tagged #${tag}`);
}

// ── The list ────────────────────────────────────────────────────────────────────────────────────

function noteItem(record, labels) {
  const item = el('div', 'hl-note-item');
  item.setAttribute('data-id', String(record.id));
  const received = Boolean(record._sandboxed);
  if (received) {
    item.classList.add('note-item-sandboxed');
    item.appendChild(el('span', 'note-shared-badge', 'shared'));
    if (record._sandboxSource) item.title = `Shared from ${record._sandboxSource}`;
  } else {
    const color = HL_COLORS[normalColor(record.color)];
    item.style.background = color.bg;
    item.style.borderLeftColor = color.border;
  }

  const del = el('button', 'hl-del', '✕');
  del.type = 'button';
  del.title = received ? 'Shared highlights stay until you leave this book' : 'Delete this highlight';
  del.setAttribute('aria-label', 'Delete highlight');
  onOwnClick(del, () => {
    if (received) notify('A shared highlight cannot be deleted — it leaves with its bundle');
    else deleteHighlight(record.id);
  });

  const meta = el('div', 'hl-meta', noteMeta(record));
  if (record.note) meta.appendChild(el('em', 'hl-note-text', ` · ${record.note}`));
  // The colour's label names what kind of mark this is; the filter buttons keep fixed words.
  const label = el('div', 'hl-item-label', labelOrName(normalColor(record.color), labels));
  if (!received) label.style.color = HL_COLORS[normalColor(record.color)].border;
  item.append(del, label, el('div', 'hl-text', noteExcerpt(record.text)), meta);

  const tags = Array.isArray(record.tags) ? record.tags.filter((t) => typeof t === 'string') : [];
  if (tags.length) {
    const row = el('div', 'hl-tags');
    for (const tag of tags) {
      const chip = el('button', 'hl-tag-chip', `#${tag}`);
      chip.type = 'button';
      chip.title = `Search the library for #${tag}`;
      onOwnClick(chip, () => searchByTag(tag));
      row.appendChild(chip);
    }
    item.appendChild(row);
  }

  const addTag = el('button', 'hl-tag-add', '+ tag');
  addTag.type = 'button';
  onOwnClick(addTag, () => {
    if (received) notify('Shared highlights can be tagged once you keep them in your notes');
    else callAnnotationNeighbour('showTagPrompt', record.id);
  });
  item.appendChild(addTag);

  item.addEventListener('click', () => jumpToHighlight(record));
  return item;
}

function markFilterButton(color) {
  for (const button of globalThis.document?.querySelectorAll('.note-filter-btn') ?? []) {
    button.classList.toggle('active', button.getAttribute('data-color') === color);
  }
}

/** Rebuilds the notes list from the records. */
export function renderNotesPanel(s = state) {
  const list = byId('notes-list');
  if (!list) return;
  const key = getCurrentBookKey(s);
  const received = receivedHighlights();
  const filters = { color: s.noteFilter ?? 'all', query: currentQuery() };
  const items = notesForPanel({ highlights: s.highlights, received, key, ...filters });
  markFilterButton(filters.color);
  const queryInput = byId('notes-query');
  if (queryInput && queryInput.value !== noteQuery) queryInput.value = noteQuery;
  if (!items.length) {
    list.replaceChildren(el('div', 'notes-empty', EMPTY_NOTES_TEXT));
    return;
  }
  const labels = getHlLabels();
  list.replaceChildren(...items.map((record) => noteItem(record, labels)));
}

/** The colour filter: "all" or a colour name. */
export function filterNotes(color, _button) {
  state.noteFilter = NOTE_FILTERS.includes(color) ? color : 'all';
  renderNotesPanel();
}

export const setNoteFilter = filterNotes;

/** The text filter (text, note or "#tag"). */
export function setNoteQuery(text) {
  noteQuery = String(text ?? '');
  renderNotesPanel();
}

/**
 * Deletes one of the user's highlights: its record, its list item and its marks. Resolves to
 * whether the deletion reached the disk (false also for an id no record has); one the disk refused
 * stays done, is saved by the retry, and the user is told.
 */
export async function deleteHighlight(id, s = state) {
  const saving = removeRecord({ s, list: 'highlights', id, change: 'Highlight deleted' });
  if (saving === null) return false;
  renderNotesPanel(s);
  try {
    unpaintHighlight(id, s);
  } catch (err) {
    console.warn('removing the marks failed:', err);
  }
  return saving;
}

// ── Showing the tab ─────────────────────────────────────────────────────────────────────────────

function notesTabHeader() {
  for (const tab of globalThis.document?.querySelectorAll('.ptab') ?? []) {
    if (tab.getAttribute('onclick')?.includes("'notes'") || tab.textContent.trim() === 'Notes') return tab;
  }
  return null;
}

/** Shows the panel (outside reading mode) on its Notes tab, which lists the notes afresh. */
export function showNotesTab() {
  if (!state.readingMode) openPanel();
  switchPTab('notes', notesTabHeader());
}

function listedItem(id) {
  const wanted = String(id);
  for (const item of byId('notes-list')?.querySelectorAll('.hl-note-item') ?? []) {
    if (item.getAttribute('data-id') === wanted) return item;
  }
  return null;
}

/**
 * Opens the Notes tab on one highlight: a filter that hides it is cleared, and its item is
 * scrolled into the middle of the list and briefly marked. Returns true.
 */
export function revealNote(id) {
  showNotesTab();
  if (!listedItem(id) && (state.noteFilter !== 'all' || noteQuery)) {
    state.noteFilter = 'all';
    noteQuery = '';
    renderNotesPanel();
  }
  setTimeout(() => {
    const item = listedItem(id);
    if (!item) return;
    item.scrollIntoView?.({ behavior: 'smooth', block: 'center' });
    item.classList.add('hl-note-focus');
    setTimeout(() => item.classList.remove('hl-note-focus'), FOCUS_FLASH_MS);
  }, REVEAL_SCROLL_DELAY_MS);
  return true;
}

let inputBound = false;

/** Binds the text filter's field once. */
export function initNotesPanel() {
  const input = byId('notes-query');
  if (!input || inputBound) return;
  inputBound = true;
  input.addEventListener('input', () => setNoteQuery(input.value));
}
