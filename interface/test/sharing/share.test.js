// Share texts: each kind against small reader states, their percent-encoded share addresses, what
// reaches the desktop opener (web and mail addresses only, with the link fallback when it fails),
// and the share modal's choice, preview and buttons.
import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, resetRecord } from '../shell/support/page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { shareTextFor, shareUrl, APP_SHARE_TEXT } from '../../app/sharing/share-text.js';
import { openExternalUrl, doShare, openShareModal, isOpenableUrl, shareAppToBluesky } from '../../app/sharing/share-modal.js';

const book = (extra = {}) => ({ fileName: 'the_odyssey.txt', bookTitle: 'Ὀδύσσεια', currentPage: 5, totalPages: 20, highlights: [], fullText: '', nlp: null, ...extra });
const hl = (text, bookKey = 'k1') => ({ text, bookKey, color: 'yellow' });

test('the share texts of each kind', () => {
  const cases = [
    ['progress', book(), { words: 120400 }, '📖 25% through "Ὀδύσσεια" (120k words) — reading with Tavro Reader'],
    ['progress', book({ totalPages: 0 }), { words: 499 }, '📖 0% through "Ὀδύσσεια" — reading with Tavro Reader'],
    ['progress', book({ fileName: '', bookTitle: '' }), {}, '📖 25% through "a book" — reading with Tavro Reader'],
    ['nonsense', book({ bookTitle: '', fileName: 'moby_dick.txt' }), { words: 1000 }, '📖 25% through "Moby Dick" (1k words) — reading with Tavro Reader'],
    // The longest of the open book's highlights; another book's longer one does not count.
    ['highlight', book({ highlights: [hl('short'), hl('a longer\r\n\r\nhighlight  '), hl('x'.repeat(500), 'k2')] }), { key: 'k1' }, '"a longer highlight"\n\n— Ὀδύσσεια'],
    ['highlight', book({ highlights: [hl('y'.repeat(300), '')] }), { key: 'k1' }, `"${'y'.repeat(240)}…"\n\n— Ὀδύσσεια`],
    ['highlight', book({ highlights: [hl('elsewhere', 'k2')] }), { key: 'k1', words: 0 }, '📖 25% through "Ὀδύσσεια" — reading with Tavro Reader'],
    ['stats', book({ highlights: [hl('a'), hl('b')], nlp: { fkGrade: 8 } }), { words: 14280, key: 'k1', locale: 'en-AU' }, '📚 "Ὀδύσσεια": 14,280 words, grade 8.0, ~1h 0m read time, 2 highlights — Tavro Reader'],
    ['stats', book({ highlights: [hl('a', 'k2')] }), { words: 2380, key: 'k1', locale: 'en-AU' }, '📚 "Ὀδύσσεια": 2,380 words, ~10m read time — Tavro Reader'],
  ];
  for (const [kind, s, context, expected] of cases) assert.equal(shareTextFor(kind, s, context), expected, `${kind}: ${JSON.stringify(context)}`);
});

test('the page quote: the longest sentence of the page’s stretch, else its first 200 characters', () => {
  const page1 = 'Tiny. Also short! This sentence is quite certainly longer than thirty characters. ';
  const text = page1 + 'z'.repeat(1000);
  assert.equal(shareTextFor('quote', book({ fullText: text, currentPage: 1, totalPages: 2 })), '"This sentence is quite certainly longer than thirty characters." — Ὀδύσσεια');
  const noSentence = 'word '.repeat(400);
  assert.equal(shareTextFor('quote', book({ fullText: noSentence, currentPage: 2, totalPages: 2 })), `"${noSentence.slice(1000, 1200).trim()}" — Ὀδύσσεια`);
  assert.match(shareTextFor('quote', book({ fullText: '' })), /^📖 25% through/);
});

test('share addresses carry the text UTF-8 percent-encoded in the key "text"', () => {
  const text = '📖 50% through "Ωμέγα" & more — ok!\n';
  assert.equal(shareUrl('x', text), 'https://x.com/intent/tweet?text=%F0%9F%93%96%2050%25%20through%20%22%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1%22%20%26%20more%20%E2%80%94%20ok!%0A');
  assert.match(shareUrl('bluesky', 'a b'), /^https:\/\/bsky\.app\/intent\/compose\?text=a%20b$/);
  assert.match(shareUrl('whatsapp', "it's (fine)"), /^https:\/\/wa\.me\/\?text=it's%20\(fine\)$/);
  assert.equal(shareUrl('fax', 'a'), null);
  assert.equal(decodeURIComponent(new URL(shareUrl('x', text)).search.slice('?text='.length)), text);
});

// ── Sending ─────────────────────────────────────────────────────────────────────────────────────

let document;
let window;

beforeEach(() => {
  ({ document, window } = installPage({ markup: true }));
  resetRecord(state, createInitialState());
});

afterEach(() => {
  mock.restoreAll();
  removePage();
});

const notice = () => document.getElementById('notif')?.textContent;

test('only web and mail addresses reach the opener; a failing opener falls back to a new browsing target', async () => {
  for (const url of ['https://x.com/a', 'http://example.org', 'mailto:me@example.org']) assert.ok(isOpenableUrl(url), url);
  for (const url of ['javascript:alert(1)', 'file:///etc/passwd', 'tel:123', 'not a url', '']) assert.ok(!isOpenableUrl(url), url);

  const opened = [];
  const bridge = { openUrl: async (url) => opened.push(url) };
  assert.equal(await openExternalUrl('javascript:alert(1)', bridge), false);
  assert.equal(notice(), 'This link cannot be opened');
  assert.equal(await openExternalUrl('https://example.org/x', bridge), true);
  assert.deepEqual(opened, ['https://example.org/x']);

  const clicked = [];
  document.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[target="_blank"]');
    if (!link) return;
    event.preventDefault();
    clicked.push([link.href, link.rel]);
  }, true);
  const failing = { openUrl: () => Promise.reject('no handler') };
  assert.equal(await openExternalUrl('https://example.org/y', failing), false);
  assert.deepEqual(clicked, [['https://example.org/y', 'noopener noreferrer']]);
  assert.equal(document.querySelectorAll('a[target="_blank"]').length, 0);
});

test('doShare: services open their share page, copy writes the clipboard, empty and unknown do nothing', async (t) => {
  const opened = [];
  globalThis.TavroNative = { openUrl: async (url) => opened.push(url) };
  t.after(() => delete globalThis.TavroNative);
  await shareAppToBluesky();
  assert.deepEqual(opened, [shareUrl('bluesky', APP_SHARE_TEXT)]);
  assert.equal(notice(), 'Opening bluesky…');

  doShare('x', '');
  assert.equal(notice(), 'Nothing to share yet');
  document.getElementById('notif').textContent = '';
  assert.equal(doShare('fax', 'text'), undefined);
  assert.equal(notice(), '');
});

test('the share modal: refuses without a book; previews the chosen kind; a button closes it and sends', async (t) => {
  openShareModal();
  assert.equal(notice(), 'Open a book first');
  assert.ok(!document.getElementById('share-modal').classList.contains('open'));

  Object.assign(state, book({ highlights: [hl('The best line of the book', '')] }));
  openShareModal();
  const modal = document.getElementById('share-modal');
  assert.ok(modal.classList.contains('open'));
  const preview = document.getElementById('share-preview-box');
  assert.match(preview.textContent, /^📖 25% through "Ὀδύσσεια"/);
  const highlightChoice = modal.querySelector('input[name="share-what"][value="highlight"]');
  highlightChoice.checked = true;
  highlightChoice.dispatchEvent(new window.Event('change'));
  assert.equal(preview.textContent, '"The best line of the book"\n\n— Ὀδύσσεια');

  const written = [];
  const previous = Object.getOwnPropertyDescriptor(globalThis, 'navigator');
  Object.defineProperty(globalThis, 'navigator', { value: { clipboard: { writeText: async (text) => written.push(text) } }, configurable: true });
  t.after(() => (previous ? Object.defineProperty(globalThis, 'navigator', previous) : delete globalThis.navigator));
  modal.querySelector('[data-share-dest="copy"]').click();
  await new Promise((r) => setTimeout(r, 0));
  assert.ok(!modal.classList.contains('open'));
  assert.deepEqual(written, ['"The best line of the book"\n\n— Ὀδύσσεια']);
  assert.equal(notice(), 'Copied!');

  // The choice is kept for the next opening.
  openShareModal();
  assert.equal(modal.querySelector('input[name="share-what"]:checked').value, 'highlight');
});
