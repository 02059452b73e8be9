// The save prompt offered for a book that is not in the library yet: keep the whole file, keep its
// location only, or skip; after 30 s the default storage mode is applied. Also the default-storage
// setting and the menu's storage controls.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { cleanFileName } from '../shell/text.js';
import { writeSetting } from '../shell/storage.js';
import { provided } from '../shell/providers.js';
import { updateMenuState } from '../shell/menu.js';
import { libGet, libFindByFingerprint } from './db.js';
import { bookId, computeContentHash } from './identity.js';
import { confirmSave as confirmSaveCore, getDefaultStorage, saveCurrentToLib, DEFAULT_STORAGE_KEY } from './save.js';
import { wait } from './page-calls.js';
import { scaledMs } from '../shell/time-scale.js';

export const SAVE_PROMPT_SECONDS = 30;
export const SAVE_OFFER_SETTLED_MARK = 'tavro-save-offer-settled';
export const PROMPT_FADE_MS = 220;
// How long the prompt waits for the library look-ups of its open before it shows: long enough for
// the local database, short enough that a slow look-up never hides the prompt.
export const LOOKUP_WAIT_MS = 1500;
const LINKED_CHECK_MS = 200;
const TITLE_LIMIT = 30;

let autoSaveTimer = null;
let countdownTimer = null;
let linkedWatcher = null;
let hideTimer = null;

// Books the user chose "Skip for now" for in this run, by name-and-size id: opening one again (a
// tab, the library, a fresh pick) offers nothing until the user asks with the header's Save.
const skippedThisRun = new Set();

function skipKey(file) {
  return file ? bookId(file.name, file.size) : null;
}

/** True when the user skipped saving this file earlier in the run. */
export function wasSkippedThisRun(file) {
  const key = skipKey(file);
  return key !== null && skippedThisRun.has(key);
}

/** Forgets every skip (tests). */
export function forgetSkippedSaves() {
  skippedThisRun.clear();
}

/** The title as the prompt shows it: beyond 30 characters, the first 28 and "…". */
export function promptTitle(title) {
  const text = String(title ?? '');
  return text.length > TITLE_LIMIT ? `${text.slice(0, 28)}…` : text;
}

export function countdownText(seconds, mode) {
  return `Auto-saves to ${mode === 'locate' ? 'location' : 'browser'} in ${seconds}s`;
}

/** The line under the title: it counts down with the footer, one clock for both. */
export function choiceLineText(seconds, mode) {
  return `Choose how to save — auto-saves to ${mode === 'locate' ? 'location' : 'browser'} in ${seconds}s`;
}

function stopTimers() {
  clearTimeout(autoSaveTimer);
  clearInterval(countdownTimer);
  clearInterval(linkedWatcher);
  autoSaveTimer = countdownTimer = linkedWatcher = null;
}

function element(tag, { text, style, attrs } = {}) {
  const el = document.createElement(tag);
  if (text !== undefined) el.textContent = text;
  if (style) Object.assign(el.style, style);
  for (const [key, value] of Object.entries(attrs ?? {})) el.setAttribute(key, value);
  return el;
}

const BUTTON_STYLE = { flex: '1', padding: '9px 10px', borderRadius: 'var(--radius-sm)', cursor: 'pointer' };

// The card's markup is built from elements and text only: the title comes from the book.
function fillPrompt(prompt, title) {
  prompt.replaceChildren();
  Object.assign(prompt.style, {
    left: '50%', top: '50%', transform: 'translate(-50%, -50%)', width: 'min(420px, 92vw)',
    background: 'var(--paper)', color: 'var(--ink)', border: '1px solid var(--paper3)', borderRadius: '12px',
    boxShadow: '0 12px 40px rgba(0,0,0,0.25)', padding: '18px 20px 14px', boxSizing: 'border-box',
    transition: 'opacity 0.18s ease', opacity: '0', display: 'block',
  });
  const top = element('div', { style: { display: 'flex', gap: '12px', alignItems: 'flex-start' } });
  top.append(element('div', { text: '📖', style: { fontSize: '26px', lineHeight: '1' }, attrs: { 'aria-hidden': 'true' } }));
  const texts = element('div', { style: { flex: '1', minWidth: '0' } });
  texts.append(
    element('div', { text: `Add "${promptTitle(title)}" to library?`, attrs: { id: 'save-prompt-title' }, style: { fontWeight: '600', marginBottom: '4px' } }),
    element('div', { text: choiceLineText(SAVE_PROMPT_SECONDS, getDefaultStorage()), attrs: { id: 'save-prompt-choice' }, style: { fontSize: '12px', color: 'var(--ink2)' } }),
  );
  const close = element('button', { text: '✕', attrs: { type: 'button', title: 'Skip — you can save later from the header', 'aria-label': 'Skip' }, style: { background: 'none', border: 'none', cursor: 'pointer', color: 'var(--ink2)' } });
  close.addEventListener('click', () => skipSavePrompt());
  top.append(texts, close);

  const buttons = element('div', { style: { display: 'flex', gap: '10px', margin: '14px 0 10px' } });
  const local = element('button', { text: 'Save file in browser', attrs: { id: 'save-btn-local', type: 'button', class: 'modal-btn modal-btn-primary save-prompt-main', title: 'Store the full file in your browser — one-click reopening forever' }, style: BUTTON_STYLE });
  const locate = element('button', { text: 'Location only', attrs: { id: 'save-btn-locate', type: 'button', class: 'modal-btn modal-btn-secondary', title: 'Save metadata only — you select the file each time' }, style: BUTTON_STYLE });
  local.addEventListener('click', () => confirmSave('local'));
  locate.addEventListener('click', () => confirmSave('locate'));
  buttons.append(local, locate);

  const footer = element('div', { style: { display: 'flex', justifyContent: 'space-between', alignItems: 'center', fontSize: '12px', color: 'var(--ink2)' } });
  const skip = element('button', { text: 'Skip for now', attrs: { type: 'button' }, style: { background: 'none', border: 'none', cursor: 'pointer', color: 'var(--ink2)', textDecoration: 'underline' } });
  skip.addEventListener('click', () => skipSavePrompt());
  footer.append(element('span', { text: `Auto-saves in ${SAVE_PROMPT_SECONDS}s`, attrs: { id: 'save-prompt-countdown' } }), skip);

  prompt.append(top, buttons, footer);
}

function showElements(prompt, backdrop) {
  clearTimeout(hideTimer);
  hideTimer = null;
  Object.assign(backdrop.style, { background: 'rgba(0,0,0,0.3)', transition: 'opacity 0.18s ease', opacity: '0' });
  backdrop.classList.add('open');
  prompt.classList.add('open');
  requestAnimationFrame(() => {
    backdrop.style.opacity = '1';
    prompt.style.opacity = '1';
  });
}

/** Closes the prompt; the pending save of the book is dropped, the copy for the header stays. */
export function dismissSavePrompt() {
  stopTimers();
  delete state._pendingLibrarySave;
  const prompt = document.getElementById('save-prompt');
  const backdrop = document.getElementById('save-prompt-backdrop');
  if (!prompt || !backdrop || !prompt.classList.contains('open')) return;
  prompt.style.opacity = '0';
  backdrop.style.opacity = '0';
  clearTimeout(hideTimer);
  hideTimer = setTimeout(() => {
    hideTimer = null;
    prompt.classList.remove('open');
    backdrop.classList.remove('open');
    prompt.style.display = 'none';
  }, scaledMs(PROMPT_FADE_MS));
}

/** "Skip for now" and the ✕: closes the prompt and leaves the book unsaved for the rest of the run. */
export function skipSavePrompt() {
  const key = skipKey(state._lastPendingSave?.file ?? state._pendingLibrarySave?.file ?? state.currentFile);
  if (key) skippedThisRun.add(key);
  dismissSavePrompt();
}

export function isSavePromptOpen() {
  return Boolean(document.getElementById('save-prompt')?.classList.contains('open')) && hideTimer === null;
}

export function confirmSave(mode) {
  return confirmSaveCore(mode, { dismiss: dismissSavePrompt });
}

// The loader looks the book up in the background; the prompt gives those look-ups (and its own,
// which follow the same rules) a short, bounded time so that a book already in the library is
// not offered for saving.
async function findLinkedRecordId(file, bytes) {
  const byName = await libGet(bookId(file.name, file.size)).catch(() => null);
  if (byName) return byName.id;
  if (state.fileType === 'txt') return null;
  const hash = state._contentHash ?? (await computeContentHash(bytes));
  const byPrint = await libFindByFingerprint(hash).catch(() => null);
  return byPrint?.id ?? null;
}

async function awaitLookups(file, bytes) {
  if (state._libId) return;
  const found = await Promise.race([findLinkedRecordId(file, bytes).catch(() => null), wait(scaledMs(LOOKUP_WAIT_MS)).then(() => null)]);
  if (found && !state._libId && state.currentFile === file) {
    state._libId = found;
    updateMenuState();
  }
}

/**
/**
 * Offers the open book for saving (or saves a download at once). Never rejects. A book skipped
 * earlier in the run is offered again only when the user asks (`manual`, the header's Save). Marks
 * the moment the offer for a file is settled (the prompt shown, or nothing to offer), which tests
 * wait on.
 */
export async function showSavePrompt(options) {
  const file = state.currentFile;
  try {
    await offerSave(options?.manual === true);
  } catch (err) {
    console.error('save prompt failed:', err);
  } finally {
    globalThis.performance?.mark?.(SAVE_OFFER_SETTLED_MARK, { detail: { name: file?.name ?? null, size: file?.size ?? null } });
  }
}

async function offerSave(manual) {
  if (state._libId) {
    state._autoSaveLocal = false;
    // A repeated download may have been linked only after the post-load update ran.
    await provided('applyGutenbergMeta')?.();
    return;
  }
  if (state._autoSaveLocal) {
    state._autoSaveLocal = false;
    state._lastPendingSave = state._pendingLibrarySave ?? (state.currentFile ? { file: state.currentFile, ab: state.currentAB } : null);
    const result = await confirmSave('local');
    if (result) await provided('applyGutenbergMeta')?.();
    return;
  }
  state._lastPendingSave = state._pendingLibrarySave ?? state._lastPendingSave ?? (state.currentFile ? { file: state.currentFile, ab: state.currentAB } : null);
  const file = state._lastPendingSave?.file ?? state.currentFile;
  if (!file) return;
  if (!manual && wasSkippedThisRun(file)) return;
  await awaitLookups(file, state._lastPendingSave?.ab ?? state.currentAB);
  if (state._libId || state.currentFile !== file) return;
  openPrompt(state.bookTitle || cleanFileName(state.fileName || file.name), file);
}

function openPrompt(title, file) {
  const prompt = document.getElementById('save-prompt');
  const backdrop = document.getElementById('save-prompt-backdrop');
  if (!prompt || !backdrop) return;
  stopTimers();
  fillPrompt(prompt, title);
  showElements(prompt, backdrop);

  let remaining = SAVE_PROMPT_SECONDS;
  countdownTimer = setInterval(() => {
    remaining -= 1;
    const mode = getDefaultStorage();
    const line = document.getElementById('save-prompt-countdown');
    if (line) line.textContent = countdownText(remaining, mode);
    const choice = document.getElementById('save-prompt-choice');
    if (choice) choice.textContent = choiceLineText(remaining, mode);
    if (remaining <= 0) clearInterval(countdownTimer);
  }, scaledMs(1000));
  // The book may turn out to be in the library while the prompt shows: then it has nothing to offer.
  linkedWatcher = setInterval(() => {
    if (state._libId || state.currentFile !== file) dismissSavePrompt();
  }, scaledMs(LINKED_CHECK_MS));
  autoSaveTimer = setTimeout(() => {
    if (state._libId) dismissSavePrompt();
    else confirmSave(getDefaultStorage());
  }, scaledMs(SAVE_PROMPT_SECONDS * 1000));
}

/** The header's "Save" button. */
export function showSavePromptManual() {
  if (state._libId) return notify('Already in library');
  if (!state.fileName) return notify('Open a book first');
  if (state._pendingLibrarySave || state._lastPendingSave) return showSavePrompt({ manual: true });
  return saveCurrentToLib();
}

export function setDefaultStorage(mode) {
  if (mode !== 'local' && mode !== 'locate') return;
  writeSetting(DEFAULT_STORAGE_KEY, mode);
  updateStorageUI();
}

function markActive(activeId, inactiveId) {
  document.getElementById(activeId)?.classList.add('active');
  document.getElementById(inactiveId)?.classList.remove('active');
}

const MIB = 1048576;

export function storageHint(record) {
  if (record.needsReopen) return 'Location only saved. Switch to store file locally.';
  const size = record._nativeFs ? (record.size / MIB).toFixed(1) : '?';
  return `File stored (${size} MB). Switch to free up space.`;
}

/** Refreshes the menu's default-storage buttons and the open book's storage row. */
export async function updateStorageUI() {
  if (getDefaultStorage() === 'locate') markActive('def-store-locate', 'def-store-local');
  else markActive('def-store-local', 'def-store-locate');
  const row = document.getElementById('book-storage-row');
  if (!row) return;
  const id = state._libId;
  if (!id) {
    row.style.display = 'none';
    return;
  }
  row.style.display = '';
  let record;
  try {
    record = await libGet(id);
  } catch {
    return;
  }
  if (!record || state._libId !== id) return;
  if (record.needsReopen) markActive('book-store-locate', 'book-store-local');
  else markActive('book-store-local', 'book-store-locate');
  let hint = row.querySelector('.book-storage-hint');
  if (!hint) {
    hint = element('span', { attrs: { class: 'book-storage-hint' }, style: { fontSize: '11px', color: 'var(--ink2)', marginLeft: '6px' } });
    row.append(hint);
  }
  hint.textContent = storageHint(record);
}
