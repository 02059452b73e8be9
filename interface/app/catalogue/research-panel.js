// The Research tab: source buttons, search row, category pills, status line, result list and
// paging bar over the preprint service and the works index. Only the latest load fills the panel;
// an older answer that arrives later is dropped.
import { el, button, markOnly } from './dom.js';
import { createLatestLoad } from './latest-load.js';
import { RESEARCH_CATEGORIES, RESEARCH_PAGE_SIZE } from './research-categories.js';
import { arxivRequestUrl, fetchWithBackoff, backoffStatusText, parseArxivXML, parseArxivTotal, ARXIV_RATE_LIMITED } from './arxiv.js';
import { openAlexRequestUrl, openAlexToEntry } from './openalex.js';
import { researchCountText, researchPageOffsets } from './research-format.js';
import { buildResearchCard } from './research-card.js';
import { failureText } from '../library/page-calls.js';

const STATUS_ERROR_LIMIT = 80;

let _researchSource = 'arxiv';
let _researchCategory = 'recent';
const loads = createLatestLoad();

export function getResearchSource() {
  return _researchSource;
}

const byId = (id) => document.getElementById(id);

export function setResearchStatus(message) {
  const status = byId('research-status');
  if (!status) return;
  status.textContent = message;
  status.hidden = false;
}

export function clearResearchStatus() {
  const status = byId('research-status');
  if (status) status.hidden = true;
}

export function clearResearchResults() {
  byId('research-results')?.replaceChildren();
  byId('research-pagination')?.replaceChildren();
}

/** "arXiv error: …" with the first 80 characters of the failure text. */
export function networkErrMsg(err, sourceName) {
  return `${sourceName} error: ${Array.from(failureText(err)).slice(0, STATUS_ERROR_LIMIT).join('')}`;
}

export function buildResearchPagination(total, offset, pageSize, loadAt) {
  const bar = byId('research-pagination');
  if (!bar) return;
  const { prev, next } = researchPageOffsets(total, offset, pageSize);
  const nav = el('div', 'gb-page-nav');
  const go = (at) => {
    clearResearchResults();
    loadAt(at);
  };
  if (prev !== null) nav.append(button('gb-btn', '← Prev', () => go(prev)));
  if (next !== null) nav.append(button('gb-btn primary', 'Next →', () => go(next)));
  bar.replaceChildren(el('span', 'gb-count', researchCountText(total)), nav);
}

function showCards(entries, source) {
  byId('research-results')?.replaceChildren(...entries.map((entry) => buildResearchCard(entry, source)));
}

function startLoad(message) {
  const ticket = loads.begin();
  setResearchStatus(message);
  clearResearchResults();
  return ticket;
}

export async function loadArxiv(query = '', category = 'recent', offset = 0) {
  const ticket = startLoad('Searching arXiv…');
  try {
    const response = await fetchWithBackoff(arxivRequestUrl(query, category, offset), undefined, 2, 800, {
      onWait: (delay) => loads.isLatest(ticket) && setResearchStatus(backoffStatusText(delay)),
    });
    if (response.status === 429) throw new Error(ARXIV_RATE_LIMITED);
    if (!response.ok) throw new Error(`arXiv returned ${response.status}`);
    const text = await response.text();
    if (!loads.isLatest(ticket)) return;
    const entries = parseArxivXML(text);
    const total = parseArxivTotal(text);
    clearResearchStatus();
    if (entries.length === 0) {
      setResearchStatus('No results — try a different search term');
      return;
    }
    showCards(entries, 'arxiv');
    buildResearchPagination(total, offset, RESEARCH_PAGE_SIZE, (at) => loadArxiv(query, category, at));
  } catch (err) {
    if (!loads.isLatest(ticket)) return;
    clearResearchResults();
    setResearchStatus(networkErrMsg(err, 'arXiv'));
  }
}

export async function loadOpenAlex(query = '', category = 'recent', page = 1) {
  const ticket = startLoad('Searching OpenAlex…');
  try {
    const response = await fetch(openAlexRequestUrl(query, category, page));
    if (!response.ok) throw new Error(`OpenAlex returned ${response.status}`);
    const data = await response.json();
    if (!loads.isLatest(ticket)) return;
    clearResearchStatus();
    const works = Array.isArray(data?.results) ? data.results : [];
    if (works.length === 0) {
      setResearchStatus('No open access results — try different terms');
      return;
    }
    showCards(works.map(openAlexToEntry).filter(Boolean), 'openalex');
    const offset = (page - 1) * RESEARCH_PAGE_SIZE;
    buildResearchPagination(Number(data?.meta?.count) || 0, offset, RESEARCH_PAGE_SIZE, (at) =>
      loadOpenAlex(query, category, Math.floor(at / RESEARCH_PAGE_SIZE) + 1),
    );
  } catch (err) {
    if (!loads.isLatest(ticket)) return;
    clearResearchResults();
    setResearchStatus(networkErrMsg(err, 'OpenAlex'));
  }
}

function pillRow() {
  return byId('research-pills');
}

function loadFirstPage(query, category) {
  return _researchSource === 'openalex' ? loadOpenAlex(query, category, 1) : loadArxiv(query, category, 0);
}

export function researchBrowse(category, btn) {
  _researchCategory = category;
  const search = byId('research-search');
  if (search) search.value = '';
  markOnly(pillRow(), btn);
  return loadFirstPage('', category);
}

export function researchSearch() {
  const query = (byId('research-search')?.value ?? '').trim();
  if (!query) return undefined;
  _researchCategory = '';
  markOnly(pillRow(), null);
  return loadFirstPage(query, '');
}

export function setResearchSource(src, btn) {
  _researchSource = src === 'openalex' ? 'openalex' : 'arxiv';
  markOnly(document.querySelector('#research-panel .research-src-row'), btn);
  const marked = pillRow()?.querySelector('.gb-pill.active');
  if (marked && _researchCategory) return researchBrowse(_researchCategory, marked);
  return researchBrowse('recent', byId('rp-recent'));
}

const PANEL_MARKUP = `
  <div class="research-src-row">
    <button id="rsrc-arxiv" class="research-src-btn active" type="button">arXiv</button>
    <button id="rsrc-openalex" class="research-src-btn" type="button">OpenAlex</button>
    <span class="research-src-note">Open access only</span>
  </div>
  <div class="gb-search-row">
    <input id="research-search" class="gb-search" type="text" placeholder="Search papers…" autocomplete="off">
    <button id="research-search-btn" class="gb-btn primary" type="button">Search</button>
  </div>
  <div id="research-pills" class="gb-pills"></div>
  <div id="research-status" class="gb-status" hidden></div>
  <div id="research-results" class="gb-results"></div>
  <div id="research-pagination" class="gb-pagination"></div>`;

/** Fills the Research tab of the library window and binds its controls. */
export function buildResearchPanel() {
  const panel = byId('research-panel');
  if (!panel || panel.querySelector('#research-results')) return;
  panel.classList.add('catalogue-panel');
  panel.innerHTML = PANEL_MARKUP;
  for (const src of ['arxiv', 'openalex']) {
    const btn = panel.querySelector(`#rsrc-${src}`);
    btn.addEventListener('click', () => setResearchSource(src, btn));
  }
  const search = panel.querySelector('#research-search');
  search.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') researchSearch();
  });
  panel.querySelector('#research-search-btn').addEventListener('click', () => researchSearch());
  const pills = panel.querySelector('#research-pills');
  for (const { key, label } of RESEARCH_CATEGORIES) {
    const pill = el('button', `gb-pill${key === 'recent' ? ' active' : ''}`, label);
    pill.type = 'button';
    pill.id = `rp-${key}`;
    pill.addEventListener('click', () => researchBrowse(key, pill));
    pills.append(pill);
  }
}
