// The backup document as built from a full profile, merged into an empty one, and merged again.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildTavroBackup } from '../../app/backup/build.js';
import { applyTavroData } from '../../app/backup/merge.js';
import { BOOK_ENTRY_KEYS, backupFileName, serialiseBackup } from '../../app/backup/format.js';
import { getHlLabels } from '../../app/annotations/records.js';
import { makeProfile, record, COVER } from './support.js';

const HIGHLIGHTS = [
  { id: 1700000000001, bookKey: 'hashA', text: 'It is a truth', color: 'yellow', page: 1, epubHref: null, note: '', tags: ['irony'], ts: '2025-01-01T00:00:00.000Z' },
  { id: 1700000000002, bookKey: 'hashB', text: 'Call me Ishmael', color: 'teal', page: 2, epubHref: null, note: 'opening', tags: [], ts: '2025-01-02T00:00:00.000Z' },
];
const BOOKMARKS = [{ id: 1700000000003, bookKey: 'hashA', label: 'Page 4', page: 4, fileType: 'epub', epubHref: null, ts: '2025-01-03T00:00:00.000Z' }];

async function fullProfile() {
  const p = makeProfile({
    tavro_highlights: JSON.stringify(HIGHLIGHTS),
    tavro_bookmarks: JSON.stringify(BOOKMARKS),
    tavro_hl_labels: JSON.stringify({ yellow: 'Thesis', teal: 'Evidence', rose: 'Question', blue: 'Vocab' }),
    tavro_all_tags: JSON.stringify(['irony', 'whales']),
    tavro_reading_list: JSON.stringify([{ source: 'arxiv', id: '2101.00001', title: 'A paper', savedAt: 5 }]),
    tavro_folders: JSON.stringify(['Thesis', 'Empty']),
    tavro_subjects: JSON.stringify(['Philosophy', 'Ethics', 'Logic']),
    tavro_default_storage: 'locate',
    tavro_cover_mode: 'real',
    tavro_reading_strip: 'off',
    tavro_theme: 'dark',
    tavro_font_size: '19',
    tavro_font_family: 'IBM Plex Sans',
    tavro_line_height: '1.9',
    tavro_max_width: '720',
    tavro_tts_voice: 'Alex',
    tavro_hl_style: 'box',
  });
  p.s.highlights = HIGHLIGHTS.map((h) => ({ ...h }));
  p.s.bookmarks = BOOKMARKS.map((b) => ({ ...b }));
  await p.library.put(record('A', { folder: 'Thesis', subjects: ['Philosophy'], readStatus: 'reading', _nativeFs: true, gutId: 1342, customCover: COVER, author: 'Austen', lastOpened: 1700000900000 }));
  await p.library.put(record('B', { fileType: 'txt', contentHash: null, cover: null, lastOpened: 1700000800000 }));
  await p.library.put(record('C', { fileType: 'pdf', subjects: ['Ethics', 'Logic'], needsReopen: true, readStatus: 'want', lastOpened: 1700000700000 }));
  await p.texts.save('A', 'It is a truth universally acknowledged…');
  await p.texts.save('C', 'A'.repeat(1000));
  return p;
}

test('the document holds every section in the order of the file, from storage and the library', async () => {
  const p = await fullProfile();
  const doc = await buildTavroBackup(p.buildDeps);
  assert.deepEqual(Object.keys(doc), ['_tavro', 'version', 'exportedAt', 'appVersion', 'books', 'highlights', 'bookmarks', 'hlLabels', 'allTags', 'readingList', 'settings', 'folders', 'bookFolders', 'subjects', 'fullTexts']);
  assert.deepEqual([doc._tavro, doc.version, doc.exportedAt, doc.appVersion], [true, 3, '2025-03-01T23:30:00.000Z', 'Tavro Reader']);
  assert.deepEqual(doc.books.map((b) => b.id), ['A', 'B', 'C'], 'most recently opened first');
  for (const entry of doc.books) assert.deepEqual(Object.keys(entry), BOOK_ENTRY_KEYS);
  assert.equal(doc.books[0].author, undefined);
  assert.equal(doc.books[0]._nativeFs, undefined);
  assert.equal(doc.books[1].cover, null);
  assert.deepEqual(doc.settings, {
    defaultStorage: 'locate', coverMode: 'real', readingStrip: 'off', theme: 'dark', fontSize: '19', fontFamily: 'IBM Plex Sans', lineHeight: '1.9', maxWidth: '720', ttsVoice: 'Alex', hlStyle: 'box',
  });
  assert.deepEqual(doc.bookFolders, { A: 'Thesis' });
  assert.deepEqual(Object.keys(doc.fullTexts), ['A', 'C']);
  assert.equal(backupFileName(doc.exportedAt), 'tavro-backup-2025-03-01.tavro');
  assert.ok(serialiseBackup(doc).startsWith('{\n  "_tavro": true,\n  "version": 3,'));
  assert.ok(!serialiseBackup(doc).endsWith('\n'));
});

test('an empty profile gives the empty sections and the defaults; unreadable lists fall back', async () => {
  const p = makeProfile({ tavro_highlights: '{broken', tavro_all_tags: 'nope' });
  p.s.highlights = [{ id: 9, text: 'in memory' }];
  const doc = await buildTavroBackup(p.buildDeps);
  assert.deepEqual(doc.highlights, [{ id: 9, text: 'in memory' }]);
  for (const key of ['books', 'bookmarks', 'allTags', 'readingList', 'folders', 'subjects']) assert.deepEqual(doc[key], [], key);
  for (const key of ['hlLabels', 'bookFolders', 'fullTexts']) assert.deepEqual(doc[key], {}, key);
  assert.deepEqual(doc.settings, { defaultStorage: null, coverMode: 'art', readingStrip: 'on', theme: 'light', fontSize: null, fontFamily: null, lineHeight: null, maxWidth: null, ttsVoice: null, hlStyle: 'fill' });
});

test('a failed library read rejects instead of giving a document without books', async () => {
  const p = makeProfile({}, { library: { failReads: true } });
  await assert.rejects(buildTavroBackup(p.buildDeps), /database is locked/);
});

test('build → merge into an empty profile gives the same library, annotations, lists, settings and texts', async () => {
  const source = await fullProfile();
  const doc = JSON.parse(serialiseBackup(await buildTavroBackup(source.buildDeps)));
  const target = makeProfile();
  const counts = await applyTavroData(doc, { mode: 'import' }, target.mergeDeps);
  assert.deepEqual(counts, { books: 3, highlights: 2, bookmarks: 1, tags: 2, updated: 0, skipped: 0 });

  // Built again from the new profile, the document is the same but for the storage flags: every
  // restored book is kept by location (no book file came with it).
  const again = await buildTavroBackup(target.buildDeps);
  const asLocated = doc.books.map((b) => ({ ...b, needsReopen: true }));
  assert.deepEqual({ ...again, books: again.books }, { ...doc, books: asLocated });

  const restored = await target.library.get('A');
  assert.equal(restored._nativeFs, false);
  assert.equal(restored.needsReopen, true);
  assert.deepEqual(getHlLabels(target.storage), getHlLabels(source.storage));
  assert.deepEqual(target.s.highlights, HIGHLIGHTS);
  assert.deepEqual([target.s.theme, target.s.fontSize, target.s.lineHeight, target.s.maxWidth, target.s.fontFamily], ['dark', 19, 1.9, 720, 'IBM Plex Sans']);
  assert.deepEqual(target.settings, { coverMode: 'real', readingStrip: false });
  assert.deepEqual([...target.texts.texts], [...source.texts.texts]);
  const shown = target.shown.map(([name]) => name);
  for (const name of ['labels', 'coverMode', 'readingStrip', 'theme', 'typography', 'hlStyle', 'storageMode', 'readingList', 'library', 'annotations']) {
    assert.ok(shown.includes(name), `${name} shown again`);
  }
});

test('merging the same document twice changes nothing the second time', async (t) => {
  for (const mode of ['import', 'sync']) {
    await t.test(mode, async () => {
      const source = await fullProfile();
      const doc = await buildTavroBackup(source.buildDeps);
      const target = makeProfile({ tavro_folders: JSON.stringify(['Mine']) });
      await target.library.put(record('A', { title: 'Local title', lastOpened: 1 }));
      await applyTavroData(doc, { mode }, target.mergeDeps);
      const after = target.snapshot();
      const writes = target.library.writes;
      const counts = await applyTavroData(doc, { mode }, target.mergeDeps);
      assert.deepEqual(counts, { books: 0, highlights: 0, bookmarks: 0, tags: 2, updated: 0, skipped: 0 });
      assert.deepEqual(target.snapshot(), after);
      assert.equal(target.library.writes, writes, 'no record written again');
      assert.deepEqual(JSON.parse(target.storage.getItem('tavro_folders')), ['Mine', 'Thesis', 'Empty'], 'nothing local removed');
    });
  }
});
