// The resumption card's choice of book and its texts, the card in the page, and the sample offer.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { pickResumption, resumptionText, checkResumption, dismissResumption } from '../../app/reading-record/resumption.js';
import { maybeShowSampleOffer, loadSampleText, SEEN_SAMPLE_KEY } from '../../app/reading-record/sample-offer.js';
import { SAMPLE_TEXT, SAMPLE_FILE_NAME } from '../../app/reading-record/sample-text.js';

const NOW = Date.UTC(2024, 4, 10, 12, 0, 0);
const book = (id, lastPage, totalPages, minutesAgo, title = id) => ({ id, title, lastPage, totalPages, lastOpened: NOW - minutesAgo * 60000 });

beforeEach(() => {
  installPage({ markup: true });
  globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
});
afterEach(() => {
  dismissResumption();
  delete globalThis.requestAnimationFrame;
  removePage();
});

test('the card offers the book opened last that is past page 1, with a page count, and not just opened', () => {
  const cases = [
    ['empty library', [], null],
    ['only first pages or no count', [book('a', 1, 10, 5), book('b', 7, 0, 5)], null],
    ['the latest is at page 1: the older one', [book('new', 1, 300, 5), book('old', 40, 300, 600)], 'old'],
    ['latest of two candidates', [book('x', 3, 10, 90), book('y', 4, 10, 30)], 'y'],
    ['equal times keep library order', [book('first', 3, 10, 30), book('second', 4, 10, 30)], 'first'],
    ['opened 30 s ago', [book('recent', 5, 10, 0.5)], null],
    ['opened 2 min ago', [book('recent', 5, 10, 2)], 'recent'],
    ['opened in the future', [book('future', 5, 10, -10)], null],
  ];
  for (const [label, records, expected] of cases) assert.equal(pickResumption(records, NOW)?.id ?? null, expected, label);
});

test('the card texts: title cut past 32 characters, page, percentage and time since', () => {
  const exact = 'x'.repeat(32);
  assert.equal(resumptionText(book('a', 57, 320, 3 * 24 * 60, exact), NOW).title, exact);
  const long = resumptionText(book('a', 57, 320, 3 * 24 * 60, 'y'.repeat(33)), NOW);
  assert.equal(long.title, `${'y'.repeat(30)}…`);
  assert.match(long.line, /^p\.57\/320 · 18% · .+ago$/);
});

test('the card shows, Continue hides it before opening the book, and it goes after 8 s', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const opened = [];
  await checkResumption({ readLibrary: async () => [book('lib_1', 12, 48, 10, 'Walden')], open: (id) => opened.push(id), now: NOW });
  const card = document.getElementById('resumption-card');
  assert.equal(card.style.display, 'flex');
  t.mock.timers.tick(1);
  assert.ok(card.classList.contains('visible'));
  assert.equal(document.getElementById('res-title').textContent, 'Walden');
  document.getElementById('res-btn').click();
  assert.equal(card.classList.contains('visible'), false, 'hidden before the book opens');
  assert.deepEqual(opened, ['lib_1']);
  t.mock.timers.tick(300);
  assert.equal(card.style.display, 'none');

  await checkResumption({ readLibrary: async () => [book('lib_1', 12, 48, 10, 'Walden')], open: () => {}, now: NOW });
  t.mock.timers.tick(8000);
  t.mock.timers.tick(300);
  assert.equal(card.style.display, 'none', 'dismissed by itself');

  await checkResumption({ readLibrary: async () => Promise.reject(new Error('no db')), now: NOW });
  assert.equal(card.style.display, 'none', 'a failure leaves it hidden');
});

test('the sample offer: shown for an empty library, marked unwanted once books exist, opens the sample', async () => {
  await maybeShowSampleOffer({ readLibrary: async () => [] });
  const offer = document.getElementById('sample-offer');
  assert.match(offer.textContent, /^PDF · EPUB · TXT · DOCX\u00a0·\u00a0try a sample$/);
  assert.equal(localStorage.getItem(SEEN_SAMPLE_KEY), null);

  let file = null;
  loadSampleText({ open: (f) => (file = f) });
  assert.equal(localStorage.getItem(SEEN_SAMPLE_KEY), '1');
  assert.deepEqual([file.name, file.type, await file.text()], [SAMPLE_FILE_NAME, 'text/plain', SAMPLE_TEXT]);
  assert.equal(SAMPLE_TEXT.split('\n').length, 16);

  offer.replaceChildren();
  await maybeShowSampleOffer({ readLibrary: async () => [] });
  assert.equal(offer.textContent, '', 'never offered again once seen');

  localStorage.removeItem(SEEN_SAMPLE_KEY);
  await maybeShowSampleOffer({ readLibrary: async () => Promise.reject(new Error('no db')) });
  assert.deepEqual([offer.textContent, localStorage.getItem(SEEN_SAMPLE_KEY)], ['', null]);
  await maybeShowSampleOffer({ readLibrary: async () => [book('a', 1, 1, 1)] });
  assert.deepEqual([offer.textContent, localStorage.getItem(SEEN_SAMPLE_KEY)], ['', '1']);
});
