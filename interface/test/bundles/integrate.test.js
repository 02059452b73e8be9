// Received annotations: held apart from the user's lists and from storage, listed as copies,
// banner texts, and integration: under the receiving book's key, once only, duplicates left out,
// the library record marked and its subjects joined.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { state } from '../../app/shell/state.js';
import { resetReader } from '../../app/documents/load-file.js';
import { holdReceived, getTvbSandboxedHighlights, hasPendingSandboxAnnotations, mergeReceived, unionSubjects } from '../../app/bundles/received.js';
import { integrateConfirmed, integrationMessage, markedRecord } from '../../app/bundles/integrate.js';
import { showTvbSandboxBanner, bannerTexts } from '../../app/bundles/banner.js';

const HOSTILE = '<img src=x onerror="window.__ran=1">';

const received = () => ({
  highlights: [
    { id: 100, bookKey: 'sender-key', text: 'a truth universally acknowledged', color: 'rose', page: 1, note: HOSTILE, tags: ['x'] },
    { id: 101, bookKey: 'sender-key', text: 'already mine', color: 'blue', page: 2 },
    { id: 7, bookKey: 'sender-key', text: 'same id as mine', color: 'blue', page: 3, tags: 'not a list' },
  ],
  bookmarks: [
    { id: 200, bookKey: 'sender-key', label: 'Ball', page: 5 },
    { id: 201, bookKey: 'sender-key', label: 'Ball', page: 5 },
    { id: 202, bookKey: 'sender-key', label: 'Mine', page: 9 },
  ],
  hlStyle: 'box',
  subjects: ['Fiction', 'Romance', 'Satire'],
  source: HOSTILE,
});

beforeEach(() => {
  installPage({ markup: true });
  resetReader();
  state.fileName = 'pride.epub';
  state.fileType = 'epub';
  state._contentHash = 'receiver-fp';
  state.highlights = [{ id: 7, bookKey: 'another-book', text: 'already mine', color: 'yellow', page: 4 }];
  state.bookmarks = [{ id: 8, bookKey: 'another-book', label: 'Mine', page: 9 }];
});
afterEach(() => {
  resetReader();
  state.highlights = [];
  state.bookmarks = [];
  removePage();
});

test('held apart: listed as marked copies, never in the lists or in storage, gone with the next book', () => {
  holdReceived(received());
  assert.equal(hasPendingSandboxAnnotations(), true);
  const listed = getTvbSandboxedHighlights();
  assert.deepEqual(listed.map((r) => [r.id, r._sandboxed, r._sandboxSource]), [[100, true, HOSTILE], [101, true, HOSTILE], [7, true, HOSTILE]]);
  listed[0].text = 'changed';
  assert.equal(getTvbSandboxedHighlights()[0].text, 'a truth universally acknowledged', 'copies, not the held records');
  assert.equal(state.highlights.length, 1);
  assert.equal(localStorage.getItem('tavro_highlights'), null);
  assert.equal(state._pendingTvbSource, HOSTILE);
  resetReader();
  assert.deepEqual(getTvbSandboxedHighlights(), []);
  assert.equal(state._pendingTvbSource, null);
});

test('the banner: source and counts as text, one banner at a time', () => {
  holdReceived(received());
  showTvbSandboxBanner();
  const banner = showTvbSandboxBanner();
  assert.equal(document.querySelectorAll('#tvb-sandbox-banner').length, 1);
  assert.equal(banner.querySelector('img'), null, 'the source is text');
  assert.equal(banner.querySelector('.tvb-banner-title').textContent, `Shared annotations from "${HOSTILE}"`);
  assert.equal(banner.querySelector('.tvb-banner-counts').textContent, '3 highlights · 3 bookmarks · Shown in teal — not saved to your library');
  assert.deepEqual([...banner.querySelectorAll('button')].map((b) => b.textContent), ['View in notes panel', 'Integrate into my library', 'Dismiss']);
  banner.querySelector('.tvb-banner-dismiss').click();
  assert.equal(document.getElementById('tvb-sandbox-banner'), null);
  assert.equal(getTvbSandboxedHighlights().length, 3, 'dismissing keeps them listed');
  assert.deepEqual(bannerTexts({ highlights: [{}], bookmarks: [], source: null }).title, 'Shared annotations');
  assert.equal(bannerTexts({ highlights: [{}], bookmarks: [], source: null }).counts.split(' · ').slice(0, 2).join(' · '), '1 highlight · 0 bookmarks');
});

test('the confirmation text', () => {
  assert.equal(
    integrationMessage({ highlights: [{}], bookmarks: [{}, {}], source: 'Pride' }),
    'Integrate 1 highlight and 2 bookmarks from "Pride" into your library?\n\nThey will be merged with your own notes and saved permanently.',
  );
});

test('merging: duplicates of any book left out, received alike both kept, ids never shared', () => {
  const merged = mergeReceived({ highlights: state.highlights, bookmarks: state.bookmarks }, received(), { bookKey: 'receiver-fp', source: 'Pride' });
  assert.deepEqual(merged.addedHighlights.map((r) => r.text), ['a truth universally acknowledged', 'same id as mine']);
  assert.deepEqual(merged.addedBookmarks.map((r) => r.id), [200, 201], 'both alike go in; the page and label I hold do not');
  for (const record of [...merged.addedHighlights, ...merged.addedBookmarks]) {
    assert.equal(record.bookKey, 'receiver-fp');
    assert.equal(record._integrated, true);
    assert.equal(record._integratedFrom, 'Pride');
  }
  const renamed = merged.addedHighlights[1];
  assert.notEqual(renamed.id, 7, 'an id already taken is replaced');
  assert.deepEqual(renamed.tags, []);
  assert.equal(merged.highlights.length, 3);
  // Without a key of its own the reader keeps the sender's.
  const keyless = mergeReceived({ highlights: [], bookmarks: [] }, received(), { bookKey: null, source: 'Pride' });
  assert.equal(keyless.addedHighlights[0].bookKey, 'sender-key');
});

test('integrating twice adds nothing the second time, and the records survive in storage', async () => {
  holdReceived(received());
  const first = await integrateConfirmed(state._tvbSandboxAnnotations, 'receiver-fp');
  assert.equal(first.addedHighlights.length, 2);
  assert.equal(hasPendingSandboxAnnotations(), false);
  assert.deepEqual(getTvbSandboxedHighlights(), []);
  assert.equal(state._tvbSandboxIntegrated, true);
  assert.match(document.getElementById('notif')?.textContent ?? '', /^Integrated 2 highlights and 2 bookmarks ✓$/);
  const stored = JSON.parse(localStorage.getItem('tavro_highlights'));
  assert.deepEqual(stored.map((r) => r.bookKey), ['another-book', 'receiver-fp', 'receiver-fp']);

  // The same bundle received again and integrated again.
  holdReceived(received());
  const second = await integrateConfirmed(state._tvbSandboxAnnotations, 'receiver-fp');
  assert.deepEqual([second.addedHighlights.length, second.addedBookmarks.length], [0, 0]);
  assert.equal(JSON.parse(localStorage.getItem('tavro_highlights')).length, 3);
  assert.equal(JSON.parse(localStorage.getItem('tavro_bookmarks')).length, 3);
  // The sender's mark style is offered a moment later.
  await new Promise((resolve) => setTimeout(resolve, 550));
  const dialog = document.getElementById('confirm-dialog');
  assert.equal(dialog?.querySelector('.dialog-message')?.textContent, 'This bundle uses "box" highlight style. Apply it to your library?');
  assert.deepEqual([...dialog.querySelectorAll('button')].map((b) => b.textContent), ['Keep mine', 'Apply']);
});

test('the library record: marked once, subjects joined up to five', () => {
  const held = received();
  const record = { id: 'r', subjects: ['A', 'B', 'C', 'Fiction'] };
  const marked = markedRecord(record, held);
  assert.deepEqual([marked._fromTvb, marked._tvbSource, marked.subjects], [true, HOSTILE, ['A', 'B', 'C', 'Fiction', 'Romance']]);
  const earlier = { id: 'r', _fromTvb: true, _tvbSource: 'First bundle', subjects: ['Fiction', 'Romance', 'Satire'] };
  assert.equal(markedRecord(earlier, held), null, 'nothing to change: no write');
  assert.equal(markedRecord({ ...earlier, subjects: [] }, held)._tvbSource, 'First bundle');
  assert.equal(markedRecord(null, held), null);
  assert.deepEqual(unionSubjects(['X'], ['X', 'Y']), ['X', 'Y']);
});
