// Reading sessions: one runs while a book is open, from the end of its loading to the reader's reset,
// and is then stored per book under `tavro_sess_<key>`, newest first, 20 per book. While it runs,
// the page-visit log `state._pageTimes` records which pages were shown. Sessions stay on this
// machine: they are mirrored into the settings file like every `tavro_` key, never backed up.
import { state } from '../shell/state.js';
import { readSetting, writeSetting } from '../shell/storage.js';
import { callPageOperation } from '../library/page-calls.js';

export const SESSION_KEY_PREFIX = 'tavro_sess_';
export const SESSIONS_KEPT_PER_BOOK = 20;
export const SESSION_REFRESH_MS = 10000;
export const PAGE_LOG_LIMIT = 200;
export const PAGE_LOG_KEPT = 100;
const MINUTE_MS = 60000;

// What the list draws when the session list changes; the list module installs it.
let redraw = () => {};

export function onSessionsChanged(render) {
  redraw = typeof render === 'function' ? render : () => {};
}

/** The key a session of the open book is stored under: its library id, else its file name. */
export function sessionKey(s = state) {
  return s._libId || s.fileName || '';
}

/** Appends a visit; a log that grows past 200 entries keeps its newest 100. */
export function appendTrimmedVisit(log, page, ts) {
  const visits = Array.isArray(log) ? log : [];
  visits.push({ page, ts });
  return visits.length > PAGE_LOG_LIMIT ? visits.slice(-PAGE_LOG_KEPT) : visits;
}

/** The page range of the running session: from the oldest logged page to the current one. */
export function sessionPages(s = state) {
  const endPage = s.currentPage;
  const first = Array.isArray(s._pageTimes) && s._pageTimes.length ? s._pageTimes[0].page : undefined;
  const startPage = first ?? endPage;
  return { startPage, endPage, pages: Math.abs(endPage - startPage) };
}

/** The record of a session that ends at `now`, or null when the clock went backwards. */
export function buildSessionRecord(s = state, now = Date.now()) {
  const duration = Math.round((now - s._sessionStart) / MINUTE_MS);
  if (!(duration >= 0)) return null;
  const { startPage, endPage, pages } = sessionPages(s);
  return { date: s._sessionStart, duration, startPage, endPage, pages, bookTitle: s.bookTitle || s.fileName || '' };
}

/**
 * Puts `record` first in the book's stored list, keeping 20. A list that cannot be read (not JSON,
 * not a list) is left as it is and the record dropped; a failed write drops it too.
 */
export function storeSessionRecord(key, record, storage) {
  const name = SESSION_KEY_PREFIX + key;
  let list = [];
  const stored = readSetting(name, storage);
  if (stored !== null) {
    try {
      list = JSON.parse(stored);
    } catch {
      return false;
    }
    if (!Array.isArray(list)) return false;
  }
  return writeSetting(name, JSON.stringify([record, ...list].slice(0, SESSIONS_KEPT_PER_BOOK)), storage);
}

/** Starts a session for the open book unless one runs. */
export function startSession({ s = state, now = Date.now() } = {}) {
  if (s._sessionStart) return;
  s._sessionStart = now;
  s._pageTimes = [{ page: s.currentPage, ts: now }];
  clearInterval(s._sessionTimer);
  s._sessionTimer = setInterval(() => redraw(), SESSION_REFRESH_MS);
  redraw();
}

/**
 * Ends and stores the running session; nothing when none runs. The reader's reset calls this before
 * it clears anything, so the record carries the old book's key, title and last page.
 */
export function endSession({ s = state, now = Date.now(), storage } = {}) {
  if (!s._sessionStart) return;
  clearInterval(s._sessionTimer);
  s._sessionTimer = null;
  try {
    const record = buildSessionRecord(s, now);
    if (record) storeSessionRecord(sessionKey(s), record, storage);
  } catch (err) {
    console.warn('storing the reading session failed:', err);
  }
  s._sessionStart = null;
  s._pageTimes = [];
  redraw();
  callPageOperation('tavroCloudScheduleSync');
}

/** Logs the page being left, before a page turn; never fails. */
export function recordPageTurn({ s = state, now = Date.now() } = {}) {
  try {
    if (!s._sessionStart) return;
    s._pageTimes = appendTrimmedVisit(s._pageTimes, s.currentPage, now);
  } catch (err) {
    console.warn('logging the page turn failed:', err);
  }
}
