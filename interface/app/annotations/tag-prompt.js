// The floating tag prompt: opened by itself after each new highlight and by "+ tag" in the notes
// list; it shows the highlight's tags, takes new ones and suggests tags in use anywhere. Only its
// close mark and Escape close it, so it can stay up while the user reads on.

import { state } from '../shell/state.js';
import { reapplyEpubHighlights } from './paint.js';
import { renderNotesList } from './neighbours.js';
import {
  TAG_MAX_LENGTH,
  addTagToHighlight,
  getAllTags,
  normalizeTag,
  onTagChange,
  ownHighlight,
  removeTagFromHighlight,
  suggestTags,
} from './tags.js';
import { byId, el } from '../shell/dom.js';

export const EPUB_REPAINT_AFTER_CLOSE_MS = 50;
const BOTTOM_PX = 80;
const RIGHT_PX = 20;

let targetId = null;

/** The id of the highlight the prompt works on, or null while it is closed. */
export function tagTargetId() {
  return targetId;
}

function targetTags() {
  const record = targetId === null ? null : ownHighlight(targetId);
  return Array.isArray(record?.tags) ? record.tags : [];
}

/** Fills the prompt's element once: close mark, caption, input row and the two chip rows. */
export function buildTagPrompt() {
  const prompt = byId('tag-prompt');
  if (!prompt || byId('tag-input')) return;
  prompt.classList.add('tag-prompt');
  prompt.setAttribute('role', 'dialog');
  prompt.setAttribute('aria-label', 'Add tags to this highlight');
  const close = el('button', 'tag-prompt-dismiss', '✕');
  close.id = 'tag-prompt-dismiss';
  close.type = 'button';
  close.setAttribute('aria-label', 'Close');
  close.addEventListener('click', () => dismissTagPrompt());

  const input = el('input', 'tag-input');
  input.id = 'tag-input';
  input.type = 'text';
  input.maxLength = TAG_MAX_LENGTH;
  input.placeholder = 'e.g. metaphor, irony…';
  input.autocomplete = 'off';
  input.setAttribute('aria-label', 'New tag');
  input.addEventListener('input', () => renderTagSuggestions(input.value));
  input.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      event.stopPropagation();
      addTagFromInput();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      dismissTagPrompt();
    }
  });
  const add = el('button', 'modal-btn modal-btn-primary tag-add-btn', 'Add');
  add.type = 'button';
  add.addEventListener('click', () => addTagFromInput());
  const row = el('div', 'tag-input-row');
  row.append(input, add);

  const suggestions = el('div', 'tag-autocomplete');
  suggestions.id = 'tag-autocomplete';
  const chips = el('div', 'tag-chips');
  chips.id = 'tag-chips';
  prompt.replaceChildren(close, el('div', 'tag-prompt-title', 'Add tags to this highlight'), row, suggestions, chips);
  onTagChange(() => {
    if (targetId !== null) renderTagChips();
  });
}

export function showTagPrompt(id) {
  buildTagPrompt();
  const prompt = byId('tag-prompt');
  if (!prompt) return;
  targetId = id;
  prompt.style.bottom = `${BOTTOM_PX}px`;
  prompt.style.right = `${RIGHT_PX}px`;
  prompt.classList.add('open');
  renderTagChips();
  renderTagSuggestions('');
  const input = byId('tag-input');
  if (input) {
    input.value = '';
    // The prompt opens a moment after the highlight; by then the user may be typing elsewhere
    // (a note, a bookmark name), and those keys must not land in the tag field.
    if (!typingElsewhere(prompt)) input.focus();
  }
}

function typingElsewhere(prompt) {
  const active = globalThis.document?.activeElement;
  if (!active || prompt.contains(active)) return false;
  return active.isContentEditable || active.tagName === 'TEXTAREA' || active.tagName === 'INPUT';
}

export function dismissTagPrompt() {
  byId('tag-prompt')?.classList.remove('open');
  targetId = null;
  setTimeout(() => {
    try {
      reapplyEpubHighlights();
    } catch (err) {
      console.warn('EPUB repaint failed:', err);
    }
  }, EPUB_REPAINT_AFTER_CLOSE_MS);
  renderNotesList();
}

export function isTagPromptOpen() {
  return Boolean(byId('tag-prompt')?.classList.contains('open'));
}

// Adds the tag to the target and, once the target holds it, empties the input. (A tag the disk
// refused stays on the target and is saved by the retry; the user is told.)
function addToTarget(tag) {
  if (targetId === null) return;
  addTagToHighlight(targetId, tag);
  if (!targetTags().includes(tag)) return;
  const input = byId('tag-input');
  if (input) input.value = '';
  renderTagSuggestions('');
}

export function addTagFromInput() {
  const input = byId('tag-input');
  const tag = normalizeTag(input?.value);
  if (!tag || targetId === null) return;
  addToTarget(tag);
}

/** The target's tags as chips, each with its removal mark; "No tags yet" without any. */
export function renderTagChips() {
  const row = byId('tag-chips');
  if (!row) return;
  const tags = targetTags();
  if (!tags.length) {
    row.replaceChildren(el('span', 'tag-chips-empty', 'No tags yet'));
    return;
  }
  const id = targetId;
  row.replaceChildren(
    ...tags.map((tag) => {
      const chip = el('span', 'tag-chip', `#${tag}`);
      const del = el('button', 'tag-chip-del', '×');
      del.type = 'button';
      del.setAttribute('aria-label', `Remove #${tag}`);
      del.addEventListener('click', () => removeTagFromHighlight(id, tag));
      chip.appendChild(del);
      return chip;
    }),
  );
}

/** Up to eight tags in use that the target lacks and that contain the query. */
export function renderTagSuggestions(query) {
  const row = byId('tag-autocomplete');
  if (!row) return;
  const tags = suggestTags(getAllTags(state), targetTags(), query);
  row.replaceChildren(
    ...tags.map((tag) => {
      const chip = el('button', 'tag-suggest', `#${tag}`);
      chip.type = 'button';
      chip.addEventListener('click', () => {
        addToTarget(tag);
      });
      return chip;
    }),
  );
}
