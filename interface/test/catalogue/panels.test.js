// The two tabs in a page: cards set record text as text, the topic probe and its fallback, and
// only the latest load fills the list.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { buildGbCard } from '../../app/catalogue/gb-card.js';
import { buildResearchCard } from '../../app/catalogue/research-card.js';
import { buildGutenbergPanel, gutenbergSearch, gutenbergPopular, gutenbergBySubject, getGbCurrentUrl } from '../../app/catalogue/gutenberg-panel.js';
import { buildResearchPanel, researchBrowse, setResearchSource } from '../../app/catalogue/research-panel.js';

const HOSTILE = '<img src=x onerror="window.__pwned=1">';
let realFetch;

beforeEach(() => {
  installPage();
  document.body.innerHTML = '<div id="gutenberg-panel"></div><div id="research-panel"></div>';
  buildGutenbergPanel();
  buildResearchPanel();
  realFetch = globalThis.fetch;
});

afterEach(() => {
  globalThis.fetch = realFetch;
  removePage();
});

const noHeart = () => document.createElement('span');
const json = (data, status = 200) => ({ ok: status < 300, status, json: async () => data, text: async () => JSON.stringify(data), headers: { get: () => null } });

test('a catalogue card shows remote text as text and offers the formats it has', () => {
  const card = buildGbCard(
    { title: HOSTILE, authors: [{ name: HOSTILE }], subjects: ['Poetry'], formats: { 'text/plain; charset=iso-8859-1': 'https://x/t.txt' }, download_count: 84213 },
    { heart: noHeart },
  );
  assert.equal(card.querySelector('img'), null);
  assert.equal(card.querySelector('.gb-title').textContent, HOSTILE);
  assert.equal(card.querySelector('.gb-cover-placeholder').textContent, '<');
  assert.deepEqual([...card.querySelectorAll('.gb-btn')].map((b) => b.textContent), ['Open TXT']);
  assert.equal(card.querySelector('.gb-downloads').textContent, '84k ↓');
  assert.equal(buildGbCard({ title: '' }, { heart: noHeart }).querySelector('.gb-cover-placeholder').textContent, '📖');
  assert.equal(buildGbCard({ title: '' }, { heart: noHeart }).querySelector('.gb-note').textContent, 'No downloadable format');
});

test('a research card: PDF, landing page and heart; a bare work gets the note', () => {
  const opened = [];
  const card = buildResearchCard(
    { source: 'arxiv', id: '1', title: HOSTILE, authors: ['A'], summary: HOSTILE, pdfLink: 'https://arxiv.org/pdf/1', absLink: 'https://arxiv.org/abs/1' },
    'arxiv',
    { heart: noHeart, openPdf: (...args) => opened.push(args.slice(0, 2)), openPage: (url) => opened.push([url]) },
  );
  assert.equal(card.querySelector('img'), null);
  for (const b of card.querySelectorAll('.gb-btn')) b.click();
  assert.deepEqual(opened, [['https://arxiv.org/pdf/1', HOSTILE], ['https://arxiv.org/abs/1']]);
  assert.equal(card.querySelector('.research-oa-badge').textContent, 'arXiv OA');
  const bare = buildResearchCard({ title: 'W', authors: [], topics: [] }, 'openalex', { heart: noHeart });
  assert.equal(bare.querySelector('.gb-note').textContent, 'No direct PDF available');
});

test('a search shows the topic probe when it finds books, else loads the keyword search', async () => {
  const requests = [];
  globalThis.fetch = async (url) => {
    requests.push(url);
    if (url.includes('topic=war%20poems')) return json({ count: 1, results: [{ id: 1, title: 'Found by topic' }] });
    if (url.includes('topic=')) return json({ count: 0, results: [] });
    return json({ count: 2, results: [{ id: 2, title: 'Found by search' }], next: 'https://gutendex.com/books/?page=2' });
  };
  document.getElementById('gb-search').value = ' war poems ';
  await gutenbergSearch();
  assert.equal(requests.length, 1);
  assert.equal(getGbCurrentUrl(), requests[0]);
  assert.equal(document.querySelector('.gb-title').textContent, 'Found by topic');

  document.getElementById('gb-search').value = 'austen';
  await gutenbergSearch();
  assert.deepEqual(requests.slice(1), [
    'https://gutendex.com/books/?topic=austen&languages=en&sort=popular',
    'https://gutendex.com/books/?search=austen&languages=en',
  ]);
  assert.equal(document.querySelector('.gb-title').textContent, 'Found by search');
  assert.deepEqual([...document.querySelectorAll('#gb-pagination .gb-btn')].map((b) => b.textContent), ['Next →']);
  assert.equal(document.querySelector('#gutenberg-panel .gb-pill.active'), null);
});

test('an older answer that arrives after a newer load is dropped', async () => {
  const pending = [];
  globalThis.fetch = (url) => new Promise((resolve) => pending.push({ url, resolve }));
  const first = gutenbergPopular(document.getElementById('gb-pill-popular'));
  const fiction = [...document.querySelectorAll('#gutenberg-panel .gb-pill')].find((p) => p.textContent === 'Fiction');
  const second = gutenbergBySubject('fiction', fiction);
  pending[1].resolve(json({ count: 1, results: [{ id: 2, title: 'Newer' }] }));
  await second;
  pending[0].resolve(json({ count: 1, results: [{ id: 1, title: 'Older' }] }));
  await first;
  assert.deepEqual([...document.querySelectorAll('.gb-title')].map((t) => t.textContent), ['Newer']);
  assert.equal(document.querySelector('#gutenberg-panel .gb-pill.active'), fiction);
});

test('switching source reloads the marked category from the works index; failures reach the status line', async () => {
  const requests = [];
  globalThis.fetch = async (url) => {
    requests.push(url);
    return url.includes('openalex') ? json({ meta: { count: 0 }, results: [] }) : { ok: false, status: 500, headers: { get: () => null } };
  };
  const physics = document.getElementById('rp-physics');
  await researchBrowse('physics', physics);
  assert.equal(document.getElementById('research-status').textContent, 'arXiv error: arXiv returned 500');
  await setResearchSource('openalex', document.getElementById('rsrc-openalex'));
  assert.ok(requests[1].includes('search=physics+quantum+mechanics'));
  assert.equal(document.querySelector('#research-pills .active'), physics);
  assert.equal(document.getElementById('research-status').textContent, 'No open access results — try different terms');
});
