// The sidebar's "Recent sessions": the newest 20 sessions of all books, the running one on top as a
// live row, each book's first row preceded by a title row (the open book's in gold; another book's
// opens it from the library). Stored records that are not sessions are skipped.
import { state } from '../shell/state.js';
import { libGetTitles } from '../library/db.js';
import { openFromLibrary } from '../library/reopen.js';
import { SESSION_KEY_PREFIX, sessionKey, sessionPages } from './sessions.js';

export const SESSION_ROWS_SHOWN = 20;
export const NO_SESSIONS_TEXT = 'No sessions yet — open a book to begin';
export const SESSIONS_FAILED_TEXT = 'Could not load sessions';
const TITLE_LIMIT = 28;
const TITLE_CUT = 26;

let sessionsExpanded = true;

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

function isWholeNumber(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

/** Whether a stored value is a session record as this program writes them. */
export function isSessionRecord(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const numbers = ['date', 'duration', 'startPage', 'endPage', 'pages'];
  if (!numbers.every((field) => isWholeNumber(value[field]))) return false;
  return value.bookTitle === undefined || value.bookTitle === null || typeof value.bookTitle === 'string';
}

function storageKeys(storage) {
  const keys = [];
  try {
    for (let i = 0; i < storage.length; i += 1) keys.push(storage.key(i));
  } catch {
    // storage unreadable: no keys
  }
  return keys;
}

/**
 * Every stored session as { ...record, bookKey }, newest first. A stored list that does not parse
 * ends the walk (what was gathered before it stays); values that are not lists and entries that are
 * not sessions are skipped.
 */
export function gatherSessions(storage = globalThis.localStorage) {
  const rows = [];
  if (!storage) return rows;
  for (const key of storageKeys(storage)) {
    if (typeof key !== 'string' || !key.startsWith(SESSION_KEY_PREFIX)) continue;
    let list;
    try {
      list = JSON.parse(storage.getItem(key));
    } catch {
      break;
    }
    if (!Array.isArray(list)) continue;
    const bookKey = key.slice(SESSION_KEY_PREFIX.length);
    for (const record of list) if (isSessionRecord(record)) rows.push({ ...record, bookKey });
  }
  return rows.sort((a, b) => b.date - a.date);
}

/** The row of the running session, or null when none runs. */
export function liveRow(s = state, now = Date.now()) {
  if (!s._sessionStart) return null;
  return {
    ...sessionPages(s),
    date: s._sessionStart,
    duration: Math.max(1, Math.round((now - s._sessionStart) / 60000)),
    bookKey: sessionKey(s),
    bookTitle: s.bookTitle || s.fileName || 'Current book',
    live: true,
  };
}

function sameDay(a, b) {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** "Now" for the live row; otherwise "Today", "Yesterday" or the short date, then the time. */
export function sessionWhenText(row, now = Date.now()) {
  if (row.live) return 'Now';
  const start = new Date(row.date);
  let day;
  if (sameDay(start, new Date(now))) day = 'Today';
  else if (sameDay(start, new Date(now - 24 * 3600 * 1000))) day = 'Yesterday';
  else day = start.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  return `${day} ${start.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' })}`;
}

/** "1h 5m" from an hour on, else "N min"; then " · p.N" when the page moved. */
export function sessionLengthText(row) {
  const minutes = row.duration;
  const length = minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes} min`;
  return row.pages > 0 ? `${length} · p.${row.endPage}` : length;
}

export function shortTitle(title) {
  return title.length > TITLE_LIMIT ? `${title.slice(0, TITLE_CUT)}…` : title;
}

/** Record id → title, and file name → title, from the library's records. */
export function libraryTitleMap(records) {
  const map = new Map();
  for (const record of records ?? []) {
    if (!record) continue;
    const title = record.title || record.name;
    if (record.id) map.set(record.id, title);
    if (record.name) map.set(record.name, title);
  }
  return map;
}

function rowTitle(row, titles) {
  return row.bookTitle || titles.get(row.bookKey) || row.bookKey || 'Unknown book';
}

/**
 * The rows to draw, in order: a title row before each book's first session row.
 * { kind: 'title', bookKey, title, open, live } | { kind: 'session', when, length }
 */
export function sessionListRows(rows, titles, { openKey, now = Date.now() } = {}) {
  const out = [];
  const seen = new Set();
  for (const row of rows.slice(0, SESSION_ROWS_SHOWN)) {
    if (!seen.has(row.bookKey)) {
      seen.add(row.bookKey);
      const open = Boolean(openKey) && row.bookKey === openKey;
      out.push({ kind: 'title', bookKey: row.bookKey, title: shortTitle(rowTitle(row, titles)), open, live: Boolean(row.live) });
    }
    out.push({ kind: 'session', when: sessionWhenText(row, now), length: sessionLengthText(row) });
  }
  return out;
}

function div(className, text) {
  const el = document.createElement('div');
  el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function titleRowElement(row) {
  const el = div(`session-book${row.open ? ' session-book-open' : ''}`);
  if (row.open && row.live) el.append(div('session-live-dot'));
  else if (!row.open) el.append(div('session-book-icon', '📖'));
  el.append(div('session-book-title', row.title));
  el.title = row.title;
  if (!row.open) {
    el.classList.add('session-book-link');
    el.dataset.bookKey = row.bookKey;
    el.addEventListener('click', () => openFromLibrary(el.dataset.bookKey));
  }
  return el;
}

function sessionRowElement(row) {
  const el = div('session-row');
  el.append(div('session-when', row.when), div('session-length', row.length));
  return el;
}

function showMessage(list, text, className = 'toc-empty') {
  const message = div(className, text);
  list.replaceChildren(message);
}

/** Rebuilds the sessions list (not while the section is collapsed). */
export async function renderSessionList({ s = state, storage = globalThis.localStorage, readLibrary = libGetTitles } = {}) {
  const list = byId('session-list');
  if (!list) return;
  if (!sessionsExpanded) {
    list.style.display = 'none';
    return;
  }
  const now = Date.now();
  const rows = gatherSessions(storage);
  const live = liveRow(s, now);
  if (live) rows.unshift(live);
  if (rows.length === 0) {
    showMessage(list, NO_SESSIONS_TEXT, 'toc-empty session-empty');
    return;
  }
  let records;
  try {
    records = await readLibrary([...new Set(rows.slice(0, SESSION_ROWS_SHOWN).map((row) => row.bookKey))]);
  } catch (err) {
    console.warn('reading the library for the sessions list failed:', err);
    showMessage(list, SESSIONS_FAILED_TEXT);
    return;
  }
  const drawn = sessionListRows(rows, libraryTitleMap(records), { openKey: s.fileName ? sessionKey(s) : '', now });
  const elements = drawn.map((row) => (row.kind === 'title' ? titleRowElement(row) : sessionRowElement(row)));
  list.replaceChildren(...elements, div('session-spacer'));
}

/** Re-renders the list; the PDF loader calls this once the first page shows. */
export function loadSessions() {
  renderSessionList().catch((err) => console.warn('rendering the sessions list failed:', err));
}

export function isSessionsExpanded() {
  return sessionsExpanded;
}

/** Expands or collapses the "Recent sessions" section. */
export function toggleSessionsPanel() {
  sessionsExpanded = !sessionsExpanded;
  const list = byId('session-list');
  if (list) list.style.display = sessionsExpanded ? '' : 'none';
  byId('sessions-section')?.classList.toggle('collapsed', !sessionsExpanded);
  const chevron = byId('sessions-chevron');
  if (chevron) chevron.style.transform = sessionsExpanded ? 'rotate(0deg)' : 'rotate(-90deg)';
}
