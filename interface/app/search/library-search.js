// Library-wide search: the matching sentences of the open book and of every library book with a
// full-text copy, grouped by book. The open book is searched in memory; the library's copies are
// counted by the database, a few books in the first query so the first groups show at once, then
// more per query as long as queries stay quick. Only the groups in or near view are drawn, their
// sentences read from the database just before; the rest are read and drawn as the list is
// scrolled to them.

import { state } from '../shell/state.js';
import { sanitizeErrMsg, cleanFileName } from '../shell/text.js';
import { afterUpdateStatus } from '../shell/status.js';
import { goToPage } from '../reader/navigation-ui.js';
import { openFromLibrary } from '../library/reopen.js';
import { appendMarked, escRegex, findAll, foldCase } from './marking.js';
import { pageHoldingPassage, revealSentenceWhenDrawn, sameBookAsNow } from './reveal-hit.js';
import { sentenceHits } from './sentences.js';
import { FIRST_BOOKS_PER_QUERY, HITS_PER_BOOK, fullTextCopies } from './full-text-copies.js';
import { byId, closeOnBackdrop, el } from './dom.js';

export const XSEARCH_DELAY_MS = 300;
export const TAG_FILL_DELAY_MS = 50;
export const MIN_QUERY_LENGTH = 2;
// How long a hit in another book waits for that book to finish opening.
export const OPEN_WAIT_MS = 120000;
const IDLE_TEXT = 'Type to search your library';
// Each query is sized from the last one so that it takes about QUERY_MS: a round trip to the
// database costs much the same whatever it carries, so few large queries finish sooner, while none
// keeps the database busy for long. A size grows at most fourfold and shrinks at most by half.
const QUERY_MS = 400;
const MOST_BOOKS_PER_QUERY = 2000;
// Groups drawn ahead of the visible part of the list, in heights of the list's box; and how many
// are drawn when the list has no height yet (not laid out).
const SCREENS_AHEAD = 1;
const GROUPS_WITHOUT_HEIGHT = 12;
// Hits read in one query for the groups about to be drawn: more than a box of the list holds, so
// a screenful costs one round trip; a group is never split.
const HITS_PER_LOAD = 60;
const GROUPS_PER_LOAD = 20;

let pending = null;
let generation = 0;

/** "17 results in 3 books". */
export function statusText(total, groups) {
  return `${total} result${total === 1 ? '' : 's'} in ${groups} book${groups === 1 ? '' : 's'}`;
}

/** A hit for display: { sent, pg, pct, bookId } from a sentence hit of a text of `length`. */
export function toLibraryHit({ sent, offset }, length, totalPages, bookId) {
  const pct = length > 0 ? offset / length : 0;
  const pages = Number(totalPages) || 0;
  return { sent, pg: pages > 0 ? Math.max(1, Math.round(pct * pages)) : null, pct, bookId };
}

/** The open book as a search target, or null when none with text is open. */
export function openBookTarget(s = state) {
  if (!s.fullText || !s.fileName) return null;
  return { id: s._libId || 'current', title: s.bookTitle || cleanFileName(s.fileName), text: s.fullText, totalPages: s.totalPages };
}

/** The groups of the open book: its hits from the whole text in memory. */
export function searchOpenBook(target, query) {
  if (!target) return null;
  const hits = sentenceHits(target.text, foldCase(query), { limit: HITS_PER_BOOK });
  if (hits.length === 0) return null;
  return {
    id: target.id,
    title: target.title,
    hits: hits.map((hit) => toLibraryHit(hit, target.text.length, target.totalPages, target.id)),
  };
}

/** The number of books for the next query, from the last one's size and how long it took. */
export function nextBatchSize(size, elapsedMs) {
  const factor = Math.min(4, Math.max(0.5, QUERY_MS / Math.max(1, elapsedMs)));
  return Math.max(FIRST_BOOKS_PER_QUERY, Math.min(MOST_BOOKS_PER_QUERY, Math.floor(size * factor)));
}

/**
 * Reads the records (in their order) in batches of books, each with `read(ids)` (a map from the id
 * of each book found to what was found in it), the batches growing while the queries come back
 * quickly; makes a group of each book found with `toGroup(record, found)` and hands each batch's
 * groups to `onGroups` while the search is current. Resolves to every group, in record order.
 */
async function groupsInBatches(records, read, toGroup, { onGroups, isCurrent, now }) {
  const groups = [];
  let size = FIRST_BOOKS_PER_QUERY;
  for (let i = 0; i < records.length; ) {
    if (!isCurrent()) break;
    const batch = records.slice(i, i + size);
    i += batch.length;
    const started = now();
    const found = await read(batch.map((r) => r.id));
    size = nextBatchSize(size, now() - started);
    const batchGroups = batch.filter((record) => found.has(record.id)).map((record) => toGroup(record, found.get(record.id)));
    groups.push(...batchGroups);
    if (batchGroups.length && isCurrent()) onGroups(batchGroups);
  }
  return groups;
}

/**
 * Runs the search over the library records (in their order) and hands each batch of groups to
 * `onGroups` as it is found. Resolves to every group, in target order.
 */
export async function searchLibrary(
  records,
  query,
  { copies = fullTextCopies, onGroups = () => {}, isCurrent = () => true, now = () => globalThis.performance.now() } = {},
) {
  return groupsInBatches(
    records,
    (ids) => copies.search(ids, query),
    (record, { hits, total }) => ({
      id: record.id,
      title: record.title || record.name,
      hits: hits.map((hit) => toLibraryHit(hit, total, record.totalPages, record.id)),
    }),
    { onGroups, isCurrent, now },
  );
}

/**
 * The page's way: like `searchLibrary`, but once the list has what it can show (`wantsHits()` false)
 * each batch asks only how many hits each book has (what the status line and the group headers
 * need), so a common word does not carry every book's sentences to the page. While the list still
 * waits for its first groups a batch is read whole, which saves their drawing a second query.
 * A group is { id, title, count, totalPages, hits }, with `hits` null until `loadGroupHits` reads
 * them, when the group is about to be drawn; a copy still kept in parts comes with its hits read.
 * Resolves to every group, in target order.
 */
export async function countLibrary(
  records,
  query,
  {
    copies = fullTextCopies,
    onGroups = () => {},
    isCurrent = () => true,
    wantsHits = () => false,
    now = () => globalThis.performance.now(),
  } = {},
) {
  return groupsInBatches(
    records,
    (ids) => (wantsHits() ? copies.search(ids, query) : copies.count(ids, query)),
    (record, found) => {
      const { hits, total } = found;
      const count = found.count ?? hits.length;
      const totalPages = record.totalPages;
      return {
        id: record.id,
        title: record.title || record.name,
        count,
        totalPages,
        hits: hits ? hits.map((hit) => toLibraryHit(hit, total, totalPages, record.id)) : null,
      };
    },
    { onGroups, isCurrent, now },
  );
}

/** Reads the hits of the counted `groups` that have none yet, in one query, into each group. */
export async function loadGroupHits(groups, query, { copies = fullTextCopies } = {}) {
  const wanted = groups.filter((group) => !group.hits);
  if (wanted.length === 0) return;
  const found = await copies.search(
    wanted.map((group) => group.id),
    query,
  );
  for (const group of wanted) {
    const entry = found.get(group.id);
    group.hits = entry ? entry.hits.map((hit) => toLibraryHit(hit, entry.total, group.totalPages, group.id)) : [];
  }
}

// ── The modal ──────────────────────────────────────────────────────────────────────────────────

function ensureModal() {
  const modal = byId('xsearch-modal');
  if (!modal) return null;
  if (!byId('xsearch-input')) {
    const panel = el('div', 'xs-panel');
    const head = el('div', 'xs-head');
    const icon = globalThis.document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    icon.setAttribute('class', 'ico');
    const use = globalThis.document.createElementNS('http://www.w3.org/2000/svg', 'use');
    use.setAttribute('href', '#ico-search');
    icon.append(use);
    const input = el('input');
    input.id = 'xsearch-input';
    input.type = 'text';
    input.placeholder = 'Search across all library books…';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.setAttribute('aria-label', 'Search all library books');
    const close = el('button', 'xs-close', '✕');
    close.type = 'button';
    close.setAttribute('aria-label', 'Close library search');
    close.addEventListener('click', () => closeXSearch());
    head.append(icon, input, close);
    const status = el('div');
    status.id = 'xs-status';
    const results = el('div');
    results.id = 'xs-results';
    panel.append(head, status, results);
    modal.replaceChildren(panel);
    closeOnBackdrop(modal, closeXSearch);
    input.addEventListener('input', () => {
      clearTimeout(pending);
      const query = input.value.trim();
      pending = setTimeout(() => runXSearch(query), XSEARCH_DELAY_MS);
    });
    input.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        closeXSearch();
      }
    });
  }
  return modal;
}

function setStatus(text) {
  const status = byId('xs-status');
  if (status) status.textContent = text;
}

export function openXSearch() {
  const modal = ensureModal();
  if (!modal) return;
  const input = byId('xsearch-input');
  input.value = '';
  setStatus(IDLE_TEXT);
  byId('xs-results').replaceChildren();
  modal.classList.add('open');
  input.focus();
}

export function closeXSearch() {
  clearTimeout(pending);
  pending = null;
  generation += 1;
  byId('xsearch-modal')?.classList.remove('open');
}

export function openXSearchForTag(tag) {
  openXSearch();
  setTimeout(() => {
    const input = byId('xsearch-input');
    if (!input) return;
    input.value = `#${tag}`;
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, TAG_FILL_DELAY_MS);
}

/** Resolves true once the book `id` has finished opening, false when another book opened first. */
export function whenBookOpened(id, timeoutMs = OPEN_WAIT_MS) {
  return new Promise((resolve) => {
    let settle = null;
    const timer = setTimeout(() => settle(false), timeoutMs);
    const remove = afterUpdateStatus(() => settle(state._libId === id));
    settle = (value) => {
      clearTimeout(timer);
      remove();
      resolve(value);
    };
  });
}

// On the hit's page its sentence's match of the query is marked and brought into view.
function revealOnPage(hit, query, shown = hit.pg) {
  const page = state.fileType === 'epub' ? null : Math.min(shown, Number(state.totalPages) || shown);
  revealSentenceWhenDrawn({ sentence: hit.sent, pattern: new RegExp(escRegex(query), 'i'), page, isCurrent: sameBookAsNow() });
}

function goToHit(group, hit, query) {
  closeXSearch();
  const inOpenBook = group.id === 'current' || (state._libId && group.id === state._libId);
  if (inOpenBook) {
    if (hit.pg) {
      const shown = pageHoldingPassage(hit.sent, hit.pg);
      goToPage(shown);
      revealOnPage(hit, query, shown);
    }
    return;
  }
  const opened = hit.pg ? whenBookOpened(group.id) : null;
  Promise.resolve(openFromLibrary(group.id)).catch((err) => console.warn('opening a search hit failed:', err));
  // The move waits for the end of the opening (its last-page resume has run by then).
  opened?.then((ok) => {
    if (ok && state._libId === group.id) {
      setTimeout(() => {
        const shown = pageHoldingPassage(hit.sent, hit.pg);
        goToPage(shown);
        revealOnPage(hit, query, shown);
      }, 0);
    }
  });
}

function groupElement(group, query) {
  const box = el('div', 'xs-book-group');
  const header = el('div', 'xs-book-header');
  const icon = el('span', 'xs-book-icon', '📚');
  icon.setAttribute('aria-hidden', 'true');
  header.append(icon, el('span', 'xs-book-title', group.title), el('span', 'xs-book-count', `(${group.hits.length})`));
  const hits = el('div', 'xs-book-hits');
  header.addEventListener('click', () => {
    hits.style.display = hits.style.display === 'none' ? '' : 'none';
  });
  for (const hit of group.hits) {
    const item = el('div', 'xs-hit');
    item.tabIndex = 0;
    item.setAttribute('role', 'button');
    const where = hit.pg ? `p. ${hit.pg}` : `${Math.round(hit.pct * 100)}%`;
    item.append(el('div', 'xs-hit-loc', where), appendMarked(el('div', 'xs-hit-text'), hit.sent, findAll(hit.sent, query)));
    item.addEventListener('click', () => goToHit(group, hit, query));
    item.addEventListener('keydown', (event) => {
      if (event.key === 'Enter') goToHit(group, hit, query);
    });
    hits.append(item);
  }
  box.append(header, hits);
  return box;
}

/**
 * Draws the groups of one search into `list` as they come, but only as far as one box height
 * below what is in view; scrolling the list draws the next ones. Stops listening once the search
 * is no longer the current one.
 */
export function groupDrawer(list, draw, isCurrent = () => true, { ready = () => true, load = null, onError = () => {} } = {}) {
  const waiting = [];
  let listening = true;
  let loading = null;
  function enoughDrawn() {
    const height = list.clientHeight;
    const drawnBelow = list.scrollHeight - list.scrollTop - height;
    return height > 0 ? drawnBelow > height * SCREENS_AHEAD : list.childElementCount >= GROUPS_WITHOUT_HEIGHT;
  }
  function fill() {
    if (!isCurrent()) return stop();
    while (waiting.length > 0) {
      if (enoughDrawn()) break;
      if (!ready(waiting[0])) {
        startLoad();
        break;
      }
      list.append(draw(waiting.shift()));
    }
    return undefined;
  }
  // The next groups' passages are read before they are drawn; drawing goes on when they arrive.
  function startLoad() {
    if (loading || !load) return;
    const next = [];
    let hits = 0;
    for (const group of waiting) {
      if (next.length >= GROUPS_PER_LOAD || (next.length > 0 && hits >= HITS_PER_LOAD)) break;
      next.push(group);
      hits += Number(group.count) || 0;
    }
    loading = Promise.resolve()
      .then(() => load(next))
      .then(
        () => {
          loading = null;
          fill();
        },
        (err) => {
          loading = null;
          if (isCurrent()) onError(err);
          stop();
        },
      );
  }
  function stop() {
    if (!listening) return;
    listening = false;
    list.removeEventListener('scroll', fill);
    list.removeEventListener('click', fill);
    globalThis.removeEventListener?.('resize', fill);
  }
  list.addEventListener('scroll', fill, { passive: true });
  // Folding a group's hits away (a click on its header) can leave the list short of its box.
  list.addEventListener('click', fill);
  globalThis.addEventListener?.('resize', fill);
  return {
    add(found) {
      waiting.push(...found);
      fill();
    },
    stop,
    waiting: () => waiting.length,
    /** True while every group so far is drawn and the list has room for more. */
    hungry() {
      return waiting.length === 0 && !loading && listening && !enoughDrawn();
    },
    /** Resolves once no passages are being read for the groups in view. */
    async settled() {
      while (loading) await loading;
    },
  };
}

/** Runs one search and shows its results; a newer search or closing stops an older one. */
export async function runXSearch(query) {
  const q = String(query ?? '');
  const results = byId('xs-results');
  const mine = ++generation;
  const isCurrent = () => mine === generation;
  if (q.length < MIN_QUERY_LENGTH) {
    setStatus(IDLE_TEXT);
    results?.replaceChildren();
    return [];
  }
  setStatus('Searching…');
  results?.replaceChildren();
  let records;
  try {
    records = await fullTextCopies.searchTargets();
  } catch (err) {
    console.warn('library search: records unavailable:', sanitizeErrMsg(err?.message ?? err));
    if (isCurrent()) setStatus('Library unavailable');
    return [];
  }
  if (!isCurrent()) return [];
  const groups = [];
  let total = 0;
  let failure = null;
  const failed = (err) => {
    failure = err;
    setStatus(`Search failed: ${sanitizeErrMsg(err?.message ?? String(err))}`);
  };
  const drawer = results
    ? groupDrawer(results, (group) => groupElement(group, q), isCurrent, {
        ready: (group) => Array.isArray(group.hits),
        load: (next) => loadGroupHits(next, q),
        onError: failed,
      })
    : null;
  const show = (found) => {
    for (const group of found) {
      groups.push(group);
      total += group.count ?? group.hits.length;
    }
    if (failure) return;
    drawer?.add(found);
    setStatus(`${statusText(total, groups.length)}…`);
  };
  const target = openBookTarget();
  const own = searchOpenBook(target, q);
  if (own) show([own]);
  const others = records.filter((record) => record?.id && record.id !== state._libId);
  try {
    await countLibrary(others, q, { onGroups: show, isCurrent: () => isCurrent() && !failure, wantsHits: () => drawer?.hungry() ?? false });
    // Finished once the groups in view are drawn too.
    await drawer?.settled();
  } catch (err) {
    if (isCurrent()) failed(err);
    return groups;
  }
  if (failure) return groups;
  if (!isCurrent()) return groups;
  if (groups.length === 0) {
    drawer?.stop();
    results?.replaceChildren(el('div', 'xs-empty', `No results for "${q}"`));
    setStatus('No results');
  } else {
    setStatus(statusText(total, groups.length));
  }
  return groups;
}
