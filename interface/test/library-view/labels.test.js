import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  progressPercent,
  gridProgressText,
  listProgressText,
  progressBarWidth,
  typeBadge,
  storageBadge,
  listMetaText,
  timeAgo,
  gridCoverChoice,
  listCoverChoice,
} from '../../app/library-view/labels.js';

test('progress labels on the card and in the list', () => {
  const cases = [
    [{ lastPage: 1, totalPages: 300 }, 0, 'not started', '—', '0%'],
    [{ lastPage: 2, totalPages: 300 }, 1, '1% read', '1%', '1%'],
    [{ lastPage: 150, totalPages: 300 }, 50, '50% read', '50%', '50%'],
    [{ lastPage: 450, totalPages: 300 }, 150, '150% read', '150%', '100%'],
    [{ lastPage: 5, totalPages: 0 }, 0, 'not started', '—', '0%'],
    [{}, 0, 'not started', '—', '0%'],
  ];
  for (const [record, percent, grid, list, bar] of cases) {
    assert.equal(progressPercent(record), percent);
    assert.equal(gridProgressText(percent), grid);
    assert.equal(listProgressText(percent), list);
    assert.equal(progressBarWidth(percent), bar);
  }
});

test('type badges', () => {
  const cases = [
    [{}, 'PDF', 'lib-badge-pdf'],
    [{ fileType: 'epub' }, 'EPUB', 'lib-badge-epub'],
    [{ fileType: 'mobi' }, 'MOBI', 'lib-badge-mobi'],
    [{ fileType: 'x y" onclick' }, 'X Y" ONCLICK', 'lib-badge-other'],
  ];
  for (const [record, label, className] of cases) assert.deepEqual(typeBadge(record), { label, className });
});

test('storage badge: saved from the flag alone, session only while the file is held', () => {
  const cache = new Map([['held', {}]]);
  assert.equal(storageBadge({ id: 'x', needsReopen: false, _nativeFs: false }, cache).text, '💾 SAVED');
  assert.equal(storageBadge({ id: 'held', needsReopen: true }, cache).text, '✓ SESSION');
  assert.equal(storageBadge({ id: 'held', needsReopen: true }, new Map()).text, '📂 SELECT FILE');
});

test('list size and word count', () => {
  assert.equal(listMetaText({ size: 0, wordCount: 0 }), '0.0 MB');
  assert.equal(listMetaText({ size: 1572864, wordCount: 12345 }, 'en-US'), '1.5 MB · 12,345 words');
});

test('timeAgo at its boundaries', () => {
  const now = Date.UTC(2026, 2, 20, 12, 0, 0);
  const cases = [
    [-5000, 'just now'],
    [59, 'just now'],
    [60, '1m ago'],
    [3599, '59m ago'],
    [3600, '1h ago'],
    [86399, '23h ago'],
    [86400, '1d ago'],
    [604799, '6d ago'],
  ];
  for (const [s, text] of cases) assert.equal(timeAgo(now - s * 1000, now), text, `${s} s`);
  const weekAgo = now - 604800 * 1000;
  const d = new Date(weekAgo);
  assert.equal(timeAgo(weekAgo, now), `${['Jan', 'Feb', 'Mar'][d.getMonth()]} ${d.getDate()}`);
});

test('cover choice: custom wins, the mode decides between art and the file’s cover', () => {
  const cases = [
    [{ customCover: 'c', cover: 's' }, 'art', 'custom', 'custom'],
    [{ customCover: 'c', cover: 's' }, 'real', 'custom', 'custom'],
    [{ cover: 's' }, 'real', 'real', 'stored'],
    [{ cover: 's' }, 'art', 'art', 'art'],
    [{}, 'real', 'placeholder', 'placeholder'],
  ];
  for (const [record, mode, grid, list] of cases) {
    assert.equal(gridCoverChoice(record, mode).kind, grid);
    assert.equal(listCoverChoice(record, mode).kind, list);
  }
});
