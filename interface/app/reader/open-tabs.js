// The open-book tabs as plain values: a tab {id, title, fileType} per book opened, the id of the
// open document, the stored list read back, pruned to library books, and the tab that takes the
// place of a closed one.

import { state } from '../shell/state.js';
import { cleanFileName } from '../shell/text.js';
import { openBookCacheId } from '../library/identity.js';

export const OPEN_TABS_KEY = 'tavro_open_tabs';

/**
 * The tab id of the open document: its library id, else its name-and-size id (the size of its
 * file, else the length of its bytes, else 0), else null when no document is open. A book saved
 * to the library gets its name-and-size id as library id, so its tab keeps its id.
 */
export function currentBookKey(s = state) {
  return openBookCacheId(s);
}

/** The label of the open document's tab: its title, else its cleaned file name. */
export function currentTabTitle(s = state) {
  return s.bookTitle || cleanFileName(s.fileName);
}

function asTab(value) {
  if (!value || typeof value !== 'object' || typeof value.id !== 'string' || value.id === '') return null;
  return {
    id: value.id,
    title: typeof value.title === 'string' ? value.title : '',
    fileType: typeof value.fileType === 'string' ? value.fileType : '',
  };
}

/**
 * The stored list: missing text, text that is not JSON or a value that is not a list gives no
 * tabs; entries without an id are left out, and an id seen before keeps its first place.
 */
export function parseStoredTabs(text) {
  if (typeof text !== 'string' || text === '') return [];
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const seen = new Set();
  const tabs = [];
  for (const entry of value) {
    const tab = asTab(entry);
    if (!tab || seen.has(tab.id)) continue;
    seen.add(tab.id);
    tabs.push(tab);
  }
  return tabs;
}

/** Only the tabs of library records, in order; `dropped` says whether any went. */
export function pruneToLibrary(tabs, records) {
  const ids = new Set((records ?? []).map((record) => record?.id).filter(Boolean));
  const kept = tabs.filter((tab) => ids.has(tab.id));
  return { tabs: kept, dropped: kept.length !== tabs.length };
}

/** The list with `tab` in it: an existing tab of that id is updated in its place, else appended. */
export function upsertTab(tabs, tab) {
  const at = tabs.findIndex((existing) => existing.id === tab.id);
  if (at < 0) return [...tabs, tab];
  const next = [...tabs];
  next[at] = { ...next[at], title: tab.title, fileType: tab.fileType };
  return next;
}

/**
 * After the tab at `index` left the list: the tab that now holds its place, else the one before
 * it, else null.
 */
export function tabTakingPlace(tabs, index) {
  return tabs[index] ?? tabs[index - 1] ?? null;
}

/**
 * Stored tabs read at start-up joined with tabs the run registered before they arrived (a book
 * given at launch): stored order first, a tab of this run keeps its newer title, new ones follow.
 */
export function mergeStartupTabs(stored, registered) {
  let merged = [...stored];
  for (const tab of registered) merged = upsertTab(merged, tab);
  return merged;
}
