// The reading list: items saved from the catalogue and research search (`ReadingListItem`) under
// `tavro_reading_list`, oldest first, each identified by its key; the heart button of a result
// card; and the Saved tab's badge, which also counts the library books marked "to read".

import { notify } from '../shell/notices.js';
import { libCountWithStatus } from '../library/db.js';
import { readJsonArray, writeJsonArray } from './setting-lists.js';

export const READING_LIST_KEY = 'tavro_reading_list';
const KEY_TEXT_LIMIT = 200;
const NOT_SAVED = 'Could not save the reading list — storage refused the write';

/** The saved items; [] when missing or unreadable (entries that are not objects are left out). */
export function getReadingList(storage = undefined) {
  return readJsonArray(READING_LIST_KEY, storage).filter((item) => item && typeof item === 'object' && !Array.isArray(item));
}

/** Writes the list whole (an absent list as []); true when it was stored. */
export function saveReadingList(list, storage = undefined) {
  return writeJsonArray(READING_LIST_KEY, Array.isArray(list) ? list : [], storage);
}

/** "source:" and the first 200 characters of the first non-empty of id, url, absUrl, pdfUrl, title. */
export function _readlistKey(item) {
  const source = item?.source ?? '';
  let ident = '';
  for (const field of ['id', 'url', 'absUrl', 'pdfUrl', 'title']) {
    const value = item?.[field];
    if (value !== undefined && value !== null && value !== '') {
      ident = String(value);
      break;
    }
  }
  return `${source}:${ident.slice(0, KEY_TEXT_LIMIT)}`;
}

export function isInReadingList(item, list = getReadingList()) {
  const key = _readlistKey(item);
  return list.some((saved) => _readlistKey(saved) === key);
}

function heartLook(btn, saved) {
  btn.classList.toggle('saved', saved);
  btn.textContent = saved ? '♥' : '♡';
  btn.title = saved ? 'Remove from Saved' : 'Save to ★ Saved tab';
}

// Every heart of the item takes the state; keys are compared as values, never put in a selector.
function syncHearts(key, saved) {
  for (const btn of document.querySelectorAll('.heart-btn')) {
    if (btn.dataset.rlkey === key) heartLook(btn, saved);
  }
}

// The Saved tab rebuilds itself when it is showing; handed in by the view's set-up.
let afterListChange = () => {};

export function setReadingListRefresh(refresh) {
  afterListChange = refresh;
}

const defaults = () => ({
  read: () => getReadingList(),
  write: (list) => saveReadingList(list),
  notify,
  now: () => Date.now(),
  updateCount: () => updateReadlistCount(),
  afterChange: () => afterListChange(),
});

/**
 * Saves the item, or removes it when it is saved. Resolves to true when it was added, false when
 * removed, and null when the list could not be written (nothing changed, the hearts stay).
 */
export function toggleReadingListItem(item, deps = {}) {
  const d = { ...defaults(), ...deps };
  const list = d.read();
  const key = _readlistKey(item);
  const at = list.findIndex((saved) => _readlistKey(saved) === key);
  const added = at === -1;
  const next = added ? [...list, { ...item, savedAt: d.now() }] : list.filter((_, i) => i !== at);
  if (!d.write(next)) {
    d.notify(NOT_SAVED);
    return null;
  }
  d.updateCount();
  syncHearts(key, added);
  d.afterChange();
  return added;
}

/** Empties the list; true when that was stored. */
export function clearReadingList(deps = {}) {
  const d = { ...defaults(), ...deps };
  if (!d.write([])) {
    d.notify(NOT_SAVED);
    return false;
  }
  d.updateCount();
  d.afterChange();
  return true;
}

/**
 * Saved items plus library books marked "want" (0 of those when the records cannot be read). The
 * database counts the marked books; `readAll` (records to count in the page) serves tests.
 */
export async function readlistCount({ readList = () => getReadingList(), readAll = null, countWanted = () => libCountWithStatus('want') } = {}) {
  let wanted = 0;
  try {
    wanted = readAll ? (await readAll()).filter((record) => record?.readStatus === 'want').length : await countWanted();
  } catch {
    wanted = 0;
  }
  return readList().length + wanted;
}

/** Shows the count on the Saved tab's badge; hides the badge at 0. */
export async function updateReadlistCount(deps = {}) {
  const total = await readlistCount(deps);
  const badge = document.getElementById('readlist-count');
  if (!badge) return;
  badge.textContent = total > 0 ? String(total) : '';
  badge.hidden = total === 0;
}

/** The heart button of a catalogue or research result card. */
export function buildHeartBtn(item) {
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'heart-btn';
  btn.dataset.rlkey = _readlistKey(item);
  heartLook(btn, isInReadingList(item));
  btn.addEventListener('click', (event) => {
    event.stopPropagation();
    event.preventDefault();
    toggleReadingListItem(item);
  });
  return btn;
}
