// The Gutenberg tab: search row, topic pills, status line, result list and paging bar, and the
// loads behind them. Only the latest load fills the panel; an older answer that arrives later is
// dropped.
import { el, button, markOnly } from './dom.js';
import { createLatestLoad } from './latest-load.js';
import { isWebAddress } from './addresses.js';
import { GB_TOPIC_PILLS, gbPopularUrl, gbTopicUrl, gbSearchUrl } from './gutenberg-rules.js';
import { buildGbCard } from './gb-card.js';
import { failureText } from '../library/page-calls.js';

const SEARCH_TIP = "Searches Gutenberg bookshelves and subjects first (e.g. 'horror', 'history'), then falls back to title/author";

let _gbCurrentUrl = null;
const loads = createLatestLoad();

/** The catalogue page last requested, or null before the first request of the run. */
export function getGbCurrentUrl() {
  return _gbCurrentUrl;
}

const byId = (id) => document.getElementById(id);

function setStatus(message) {
  const status = byId('gb-status');
  if (!status) return;
  status.textContent = message;
  status.hidden = false;
}

function hideStatus() {
  const status = byId('gb-status');
  if (status) status.hidden = true;
}

function clearResults() {
  byId('gb-results')?.replaceChildren();
  byId('gb-pagination')?.replaceChildren();
}

function fillPagination(data) {
  const bar = byId('gb-pagination');
  if (!bar) return;
  const count = Number(data?.count) || 0;
  const nav = el('div', 'gb-page-nav');
  if (isWebAddress(data?.previous)) nav.append(button('gb-btn', '← Prev', () => gutenbergLoad(data.previous)));
  if (isWebAddress(data?.next)) nav.append(button('gb-btn primary', 'Next →', () => gutenbergLoad(data.next)));
  bar.replaceChildren(el('span', 'gb-count', `${count.toLocaleString()} books`), nav);
}

function books(data) {
  return Array.isArray(data?.results) ? data.results.filter((b) => b && typeof b === 'object') : [];
}

function showBooks(data) {
  byId('gb-results')?.replaceChildren(...books(data).map((book) => buildGbCard(book)));
  fillPagination(data);
}

/** Shows a page already fetched; the status line is left to the caller. */
export function gutenbergRenderResults(data, url) {
  _gbCurrentUrl = url;
  clearResults();
  showBooks(data);
}

async function fetchCatalogue(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Gutendex returned ${response.status}`);
  return response.json();
}

async function loadPage(url, ticket) {
  _gbCurrentUrl = url;
  clearResults();
  setStatus('Searching Gutenberg…');
  try {
    const data = await fetchCatalogue(url);
    if (!loads.isLatest(ticket)) return;
    hideStatus();
    if (books(data).length === 0) {
      byId('gb-results')?.replaceChildren(el('div', 'gb-empty', 'No books found — try a different search'));
      return;
    }
    showBooks(data);
  } catch (err) {
    if (!loads.isLatest(ticket)) return;
    clearResults();
    setStatus(`Error: ${failureText(err)}`);
  }
}

/** Fetches one catalogue page and shows it. */
export function gutenbergLoad(url) {
  return loadPage(url, loads.begin());
}

function pillRow() {
  return document.querySelector('#gutenberg-panel .gb-pills');
}

export function gutenbergPopular(pill) {
  markOnly(pillRow(), pill ?? byId('gb-pill-popular'));
  return gutenbergLoad(gbPopularUrl());
}

export function gutenbergBySubject(topic, pill) {
  markOnly(pillRow(), pill);
  return gutenbergLoad(gbTopicUrl(topic));
}

/** A topic probe first (bookshelves and subjects); without books there, a title and author search. */
export async function gutenbergSearch() {
  const query = (byId('gb-search')?.value ?? '').trim();
  if (!query) return;
  const ticket = loads.begin();
  markOnly(pillRow(), null);
  clearResults();
  setStatus(`Searching Gutenberg for "${query}"…`);
  const topicUrl = gbTopicUrl(query);
  try {
    const data = await fetchCatalogue(topicUrl);
    if (!loads.isLatest(ticket)) return;
    if (books(data).length > 0) {
      hideStatus();
      gutenbergRenderResults(data, topicUrl);
      return;
    }
  } catch {
    // the keyword search follows
  }
  if (loads.isLatest(ticket)) await loadPage(gbSearchUrl(query), ticket);
}

const PANEL_MARKUP = `
  <div class="gb-search-row">
    <input id="gb-search" class="gb-search" type="text" placeholder="Search bookshelves, subjects, titles, authors…" autocomplete="off">
    <button id="gb-search-btn" class="gb-btn primary" type="button">Search</button>
  </div>
  <div class="gb-pills">
    <button id="gb-pill-popular" class="gb-pill active" type="button">★ Popular</button>
  </div>
  <div id="gb-status" class="gb-status" hidden></div>
  <div id="gb-results" class="gb-results"></div>
  <div id="gb-pagination" class="gb-pagination"></div>`;

/** Fills the Gutenberg tab of the library window and binds its controls. */
export function buildGutenbergPanel() {
  const panel = byId('gutenberg-panel');
  if (!panel || panel.querySelector('#gb-results')) return;
  panel.classList.add('catalogue-panel');
  panel.innerHTML = PANEL_MARKUP;
  const search = panel.querySelector('#gb-search');
  search.title = SEARCH_TIP;
  search.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') gutenbergSearch();
  });
  panel.querySelector('#gb-search-btn').addEventListener('click', () => gutenbergSearch());
  const pills = panel.querySelector('.gb-pills');
  const popular = pills.querySelector('#gb-pill-popular');
  popular.addEventListener('click', () => gutenbergPopular(popular));
  for (const [label, topic] of GB_TOPIC_PILLS) {
    const pill = el('button', 'gb-pill', label);
    pill.type = 'button';
    pill.addEventListener('click', () => gutenbergBySubject(topic, pill));
    pills.append(pill);
  }
}
