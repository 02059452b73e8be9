// The row of open-book tabs above the reading area: one tab per book opened, the tab of the open
// document marked, a click swapping the open document for that book (from the library, else from
// the file kept for this run), and the tabs of library books kept across restarts.

import { state, isDocumentOpen } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { readSetting, writeSetting } from '../shell/storage.js';
import { loadFile } from '../documents/load-file.js';
import { sessionFileCache } from '../documents/neighbours.js';
import { callNeighbour } from './neighbours.js';
import {
  OPEN_TABS_KEY,
  currentBookKey,
  currentTabTitle,
  parseStoredTabs,
  pruneToLibrary,
  upsertTab,
  tabTakingPlace,
  mergeStartupTabs,
} from './open-tabs.js';

export const REOPEN_FAILED_NOTICE = 'Could not reopen this tab — please open the book again';

let openTabs = [];
let activeTabId = null;

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/** The tabs in order and the active id, as copies (for the page's tests and other scripts). */
export function openTabsSnapshot() {
  return { tabs: openTabs.map((tab) => ({ ...tab })), activeId: activeTabId };
}

/** Forgets every tab (tests). */
export function resetOpenTabs() {
  openTabs = [];
  activeTabId = null;
}

export function persistTabs() {
  writeSetting(OPEN_TABS_KEY, JSON.stringify(openTabs));
}

function reportFailure(label) {
  return (err) => console.error(`${label} failed:`, err);
}

function tabElement(tab) {
  const el = document.createElement('div');
  el.className = tab.id === activeTabId ? 'tv-tab active' : 'tv-tab';
  el.title = tab.title;
  el.setAttribute('role', 'tab');
  el.setAttribute('aria-selected', tab.id === activeTabId ? 'true' : 'false');
  const type = document.createElement('span');
  type.className = 'tv-tab-type';
  type.textContent = (tab.fileType || '').toUpperCase();
  const name = document.createElement('span');
  name.className = 'tv-tab-name';
  name.textContent = tab.title;
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'tv-tab-close';
  close.title = 'Close tab';
  close.setAttribute('aria-label', 'Close tab');
  close.textContent = '×';
  el.append(type, name, close);
  el.tabIndex = 0;
  const open = () => switchToTab(tab.id).catch(reportFailure('switching tabs'));
  el.addEventListener('click', open);
  el.addEventListener('keydown', (event) => {
    if (event.target !== el || (event.key !== 'Enter' && event.key !== ' ')) return;
    event.preventDefault();
    event.stopPropagation();
    open();
  });
  close.addEventListener('click', (event) => {
    // The close mark is inside the tab: its click must not also switch to the tab.
    event.stopPropagation();
    closeTab(tab.id).catch(reportFailure('closing a tab'));
  });
  return el;
}

// The row has no scroll bar of its own (one laid over the tabs would take their clicks): the
// wheel scrolls it sideways, and the open book's tab is always brought into view.
function scrollStripByWheel(event) {
  const strip = event.currentTarget;
  if (strip.scrollWidth <= strip.clientWidth) return;
  const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (!delta) return;
  event.preventDefault();
  strip.scrollLeft += delta;
}

/** Draws the row: hidden and empty below two tabs, else one element per tab in list order. */
export function renderTabStrip() {
  const strip = byId('tab-strip');
  if (!strip) return;
  if (openTabs.length < 2) {
    strip.classList.add('hidden');
    strip.replaceChildren();
    return;
  }
  strip.classList.remove('hidden');
  if (!strip.dataset.wheel) {
    strip.dataset.wheel = 'sideways';
    strip.addEventListener('wheel', scrollStripByWheel, { passive: false });
  }
  strip.replaceChildren(...openTabs.map(tabElement));
  revealActiveTab(strip);
}

// With more tabs than the row holds, the open book's tab is scrolled into the row's view.
function revealActiveTab(strip) {
  const active = strip.querySelector('.tv-tab.active');
  if (!active) return;
  const left = active.getBoundingClientRect().left - strip.getBoundingClientRect().left + strip.scrollLeft;
  const right = left + active.getBoundingClientRect().width;
  if (left < strip.scrollLeft) strip.scrollLeft = left;
  else if (right > strip.scrollLeft + strip.clientWidth) strip.scrollLeft = right - strip.clientWidth;
}

/** Adds the document that just finished loading to the row (or activates its tab). */
export function registerOpenTab() {
  const id = currentBookKey(state);
  if (!id || !state.fileName) return;
  openTabs = upsertTab(openTabs, { id, title: currentTabTitle(state), fileType: state.fileType || '' });
  activeTabId = id;
  if (state.currentFile) {
    // The very file and bytes the open keeps: an entry already holding them is left as it is, and
    // a new one shares them, so a large book is never held twice.
    const entry = sessionFileCache.get(id);
    if (!entry || entry.file !== state.currentFile || entry.ab !== state.currentAB) {
      sessionFileCache.set(id, { file: state.currentFile, ab: state.currentAB });
    }
  }
  persistTabs();
  renderTabStrip();
}

/** Reads the stored tabs, keeps those of library books and draws the row. */
export async function loadTabsFromStorage() {
  const stored = parseStoredTabs(readSetting(OPEN_TABS_KEY));
  let records;
  try {
    records = await callNeighbour('libGetSummariesByIds', stored.map((tab) => tab?.id));
  } catch {
    records = undefined;
  }
  // A library that cannot be read (or does not exist yet) keeps the stored list as it is.
  const { tabs, dropped } = Array.isArray(records) ? pruneToLibrary(stored, records) : { tabs: stored, dropped: false };
  const registeredMeanwhile = openTabs;
  openTabs = mergeStartupTabs(tabs, registeredMeanwhile);
  if (dropped || registeredMeanwhile.length) persistTabs();
  renderTabStrip();
}

async function isLibraryBook(id) {
  try {
    return Boolean(await callNeighbour('libGet', id));
  } catch {
    return false;
  }
}

/**
 * Opens the book of tab `id`: from the library, else from this run's file cache (handed to
 * `open`, the reader's `loadFile`), else the tab is closed with a notice. Resolves to "active",
 * "library", "session" or "failed". The tab becomes the active one only once its book has
 * loaded and registered itself.
 */
export async function switchToTab(id, { open = loadFile } = {}) {
  if (id === activeTabId && isDocumentOpen(state)) return 'active';
  if (await isLibraryBook(id)) {
    await callNeighbour('openFromLibrary', id);
    return 'library';
  }
  const cached = sessionFileCache.get(id);
  if (cached?.file) {
    open(cached.file);
    return 'session';
  }
  notify(REOPEN_FAILED_NOTICE);
  await closeTab(id, { open });
  return 'failed';
}

/**
 * Removes tab `id`. Closing the active tab opens the tab that takes its place (the right
 * neighbour, else the left one); one that cannot be reopened is closed in turn and the next is
 * tried. When none can be, the closed tab's book stays on screen with no tab marked.
 */
export async function closeTab(id, { open = loadFile } = {}) {
  const at = openTabs.findIndex((tab) => tab.id === id);
  if (at < 0) return;
  openTabs = openTabs.filter((tab) => tab.id !== id);
  persistTabs();
  renderTabStrip();
  if (id !== activeTabId) return;
  let place = at;
  for (;;) {
    const next = tabTakingPlace(openTabs, place);
    if (!next) return;
    if ((await switchToTab(next.id, { open })) !== 'failed') return;
    place = Math.min(place, openTabs.length);
  }
}
