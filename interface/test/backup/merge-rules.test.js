// The merge's rules: what a crafted book entry may set, which side wins in each mode, the union of
// the lists, and documents refused as a whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { applyTavroData, mergedRecord } from '../../app/backup/merge.js';
import { cleanBookEntry } from '../../app/backup/entries.js';
import { parseBackupText } from '../../app/backup/format.js';
import { makeProfile, record, COVER } from './support.js';

const doc = (sections) => ({ _tavro: true, version: 3, ...sections });

test('a book entry sets only its own keys, each of its own type', async (t) => {
  const cases = [
    { label: 'storage flags are never taken', entry: { _nativeFs: true, needsReopen: false }, expect: { _nativeFs: false, needsReopen: true }, skipped: 0 },
    { label: 'fields outside the entry are ignored', entry: { author: 'X', gutId: 5, customCover: COVER, _fromTvb: true, _tvbSource: 'Bob' }, expect: { author: null, gutId: null, customCover: null, _fromTvb: false, _tvbSource: null }, skipped: 0 },
    { label: 'a title that is no text', entry: { title: { toString: 1 } }, expect: { title: null }, skipped: 1 },
    { label: 'numbers that are text, negative or not finite', entry: { size: '99', lastPage: 0, totalPages: -3, wordCount: 'many' }, expect: { size: 0, lastPage: 1, totalPages: 0, wordCount: 0 }, skipped: 4 },
    { label: 'fractions are cut to whole numbers', entry: { lastPage: 7.8, lastOpened: 1700000000123.6 }, expect: { lastPage: 7, lastOpened: 1700000000123 }, skipped: 0 },
    { label: 'an unknown file type', entry: { fileType: 'exe' }, expect: { fileType: null }, skipped: 1 },
    { label: 'a cover that is an address', entry: { cover: 'https://tracker.example/pixel.png' }, expect: { cover: null }, skipped: 1 },
    { label: 'a cover that is image data', entry: { cover: COVER }, expect: { cover: COVER }, skipped: 0 },
    { label: 'an unknown reading status', entry: { readStatus: 'abandoned' }, expect: { readStatus: null }, skipped: 1 },
    { label: 'subjects: names only, each once, at most five', entry: { subjects: ['A', 3, 'A', 'B', 'C', 'D', 'E', 'F'] }, expect: { subjects: ['A', 'B', 'C', 'D', 'E'] }, skipped: 3 },
    { label: 'subjects that are no list', entry: { subjects: 'A' }, expect: { subjects: [] }, skipped: 1 },
  ];
  for (const { label, entry, expect, skipped } of cases) {
    await t.test(label, async () => {
      const p = makeProfile();
      const counts = await applyTavroData(doc({ books: [{ id: 'x1', name: 'x1.epub', ...entry }] }), {}, p.mergeDeps);
      const stored = await p.library.get('x1');
      for (const [key, value] of Object.entries(expect)) assert.deepEqual(stored[key], value, key);
      assert.equal(counts.skipped, skipped);
      assert.equal(counts.books, 1);
    });
  }
  await t.test('entries without a usable id or name are left out and counted', async () => {
    const p = makeProfile();
    const blank = [' ', '\u202E', '\t\n', '\u200B\u00A0', '\u3164', '\u0301'].map((id) => ({ id, name: 'p' }));
    const books = [null, 'x', [], { name: 'n.epub' }, { id: '../../etc/passwd', name: 'p' }, { id: '..', name: 'p' }, { id: 'a\0b', name: 'p' }, { id: 7, name: 'p' }, { id: 'noname' }, ...blank, { id: 'ok', name: 'ok.txt' }, { id: '\u202Eok', name: 'k.txt' }];
    const counts = await applyTavroData(doc({ books }), {}, p.mergeDeps);
    assert.deepEqual([...p.library.rows.keys()], ['ok', '\u202Eok']);
    assert.equal(counts.books, 2);
    assert.equal(counts.skipped, 9 + blank.length);
  });
  await t.test('a stored whole-file book keeps its bytes, custom cover, catalogue id and origin', async () => {
    const p = makeProfile();
    await p.library.put(record('A', { _nativeFs: true, customCover: COVER, gutId: 1342, _fromTvb: true, _tvbSource: 'Ann', folder: 'Old', author: 'Austen' }));
    const entry = { ...cleanBookEntry(record('A')).fields, title: 'New title', folder: null, lastPage: 9, readStatus: 'read', subjects: ['Ethics'], needsReopen: true };
    const counts = await applyTavroData(doc({ books: [entry] }), {}, p.mergeDeps);
    const stored = await p.library.get('A');
    assert.deepEqual(counts.updated, 1);
    assert.deepEqual(
      [stored._nativeFs, stored.needsReopen, stored.customCover, stored.gutId, stored._fromTvb, stored._tvbSource, stored.author],
      [true, false, COVER, 1342, true, 'Ann', 'Austen'],
    );
    assert.deepEqual([stored.title, stored.folder, stored.lastPage, stored.readStatus, stored.subjects], ['New title', null, 9, 'read', ['Ethics']]);
  });
  await t.test('one entry whose write fails is skipped; the others are merged', async () => {
    const p = makeProfile({}, { library: { failPutFor: ['bad'] } });
    const counts = await applyTavroData(doc({ books: [{ id: 'bad', name: 'b' }, { id: 'good', name: 'g' }] }), {}, p.mergeDeps);
    assert.deepEqual([...p.library.rows.keys()], ['good']);
    assert.equal(counts.books, 1);
  });
});

test('precedence: "import" takes the document, "sync" only what was opened later or is not set here', async (t) => {
  const local = { title: 'Local', lastOpened: 2000, lastPage: 5, folder: null, readStatus: 'reading' };
  const cases = [
    { mode: 'import', entry: { title: 'Drive', lastOpened: 1000, lastPage: 2 }, expect: { title: 'Drive', lastOpened: 1000, lastPage: 2 } },
    { mode: 'sync', entry: { title: 'Drive', lastOpened: 1000, lastPage: 2 }, expect: { title: 'Local', lastOpened: 2000, lastPage: 5 } },
    { mode: 'sync', entry: { title: 'Drive', lastOpened: 2000, lastPage: 2 }, expect: { title: 'Local', lastOpened: 2000, lastPage: 5 } },
    { mode: 'sync', entry: { title: 'Drive', lastOpened: 3000, lastPage: 8, readStatus: 'read' }, expect: { title: 'Drive', lastOpened: 3000, lastPage: 8, readStatus: 'read' } },
    { mode: 'sync', entry: { title: 'Drive' }, expect: { title: 'Local' } },
  ];
  for (const { mode, entry, expect } of cases) {
    await t.test(`${mode}: ${JSON.stringify(entry)}`, () => {
      const current = record('A', local);
      const { record: next } = mergedRecord(current, { id: 'A', ...entry }, mode);
      const result = next ?? current;
      for (const [key, value] of Object.entries(expect)) assert.equal(result[key], value, key);
    });
  }

  await t.test('settings, labels, folders of books and full texts', async () => {
    const sections = {
      books: [{ id: 'old', name: 'old.txt', lastOpened: 1 }, { id: 'new', name: 'new.txt', lastOpened: 5 }],
      bookFolders: { old: 'Drive folder', new: 'Drive folder' },
      settings: { theme: 'dark', coverMode: 'real', hlStyle: 'line', fontSize: '20' },
      hlLabels: { yellow: 'Drive yellow', teal: 'Drive teal' },
      fullTexts: { old: 'drive text', new: 'new text' },
    };
    const results = {};
    for (const mode of ['import', 'sync']) {
      const p = makeProfile({ tavro_theme: 'sepia', tavro_hl_labels: JSON.stringify({ yellow: 'Mine' }) });
      await p.library.put(record('old', { name: 'old.txt', lastOpened: 9 }));
      await p.texts.save('old', 'local text');
      await applyTavroData(doc(sections), { mode }, p.mergeDeps);
      results[mode] = {
        theme: p.storage.getItem('tavro_theme'),
        coverMode: p.storage.getItem('tavro_cover_mode'),
        labels: JSON.parse(p.storage.getItem('tavro_hl_labels')),
        folders: [(await p.library.get('old')).folder, (await p.library.get('new')).folder],
        texts: [await p.texts.read('old'), await p.texts.read('new')],
      };
    }
    assert.deepEqual(results.import, {
      theme: 'dark',
      coverMode: 'real',
      labels: { yellow: 'Drive yellow', teal: 'Drive teal', rose: 'Question', blue: 'Vocab' },
      folders: ['Drive folder', 'Drive folder'],
      texts: ['drive text', 'new text'],
    });
    assert.deepEqual(results.sync, {
      theme: 'sepia',
      coverMode: 'real',
      labels: { yellow: 'Mine', teal: 'Drive teal', rose: 'Question', blue: 'Vocab' },
      folders: [null, 'Drive folder'],
      texts: ['local text', 'new text'],
    });
  });
});

test('lists are joined by identity and nothing is removed', async () => {
  const p = makeProfile({
    tavro_reading_list: JSON.stringify([{ source: 'arxiv', id: '1', title: 'Mine' }]),
    tavro_subjects: JSON.stringify(Array.from({ length: 99 }, (_, i) => `S${i}`)),
    tavro_all_tags: JSON.stringify(['local']),
  });
  p.s.highlights = [{ id: 1, text: 'local text', bookKey: 'k' }];
  const counts = await applyTavroData(
    doc({
      highlights: [{ id: 1, text: 'other text' }, { id: 2, text: 'a' }, { id: 2, text: 'b' }, { id: '1', text: 'text id' }, { text: 'no id' }, 5],
      readingList: [{ source: 'arxiv', id: '1', title: 'Same item' }, { source: 'oa', url: 'u' }, 'junk'],
      subjects: ['S0', 'New1', 'New2'],
      allTags: ['local', 'drive', 3],
    }),
    {},
    p.mergeDeps,
  );
  assert.deepEqual(p.s.highlights.map((h) => [h.id, h.text]), [[1, 'local text'], [2, 'a'], [2, 'b'], ['1', 'text id']]);
  assert.deepEqual(JSON.parse(p.storage.getItem('tavro_highlights')), p.s.highlights);
  assert.deepEqual(JSON.parse(p.storage.getItem('tavro_reading_list')).map((i) => i.title ?? i.url), ['Mine', 'u']);
  const subjects = JSON.parse(p.storage.getItem('tavro_subjects'));
  assert.equal(subjects.length, 100);
  assert.equal(subjects.at(-1), 'New1');
  assert.deepEqual(JSON.parse(p.storage.getItem('tavro_all_tags')), ['local', 'drive']);
  assert.deepEqual([counts.highlights, counts.tags, counts.skipped], [3, 3, 4]);
});

test('malformed documents give their message and change nothing', async (t) => {
  const texts = [
    ['broken JSON', '{"_tavro": true, "books": [', /^the file is not valid JSON — it may be damaged or cut short \(/],
    ['JSON that is no object', '[1, 2]', /^Not a valid \.tavro file$/],
    ['no marker', '{"books": []}', /^Not a valid \.tavro file$/],
    ['a marker that is not true', '{"_tavro": "yes"}', /^Not a valid \.tavro file$/],
    ['a newer version', '{"_tavro": true, "version": 4, "books": [{"id": "a", "name": "a"}]}', /^File is from a newer version \(v4\) — update Tavro Reader to restore it\. Nothing was changed\.$/],
    ['a version that is text', '{"_tavro": true, "version": "3"}', /^Not a valid \.tavro file — its version is not a number$/],
    ['highlights that are no list', '{"_tavro": true, "books": [{"id": "a", "name": "a"}], "highlights": {"0": {}}}', /^Not a valid \.tavro file — "highlights" is not a list$/],
    ['settings that are no object', '{"_tavro": true, "folders": ["F"], "settings": ["dark"]}', /^Not a valid \.tavro file — "settings" is not an object$/],
  ];
  for (const [label, text, message] of texts) {
    await t.test(label, async () => {
      assert.throws(() => parseBackupText(text), { message });
      let parsed;
      try {
        parsed = JSON.parse(text);
      } catch {
        return;
      }
      const p = makeProfile({ tavro_folders: '["Mine"]' });
      const before = p.snapshot();
      await assert.rejects(applyTavroData(parsed, { mode: 'sync' }, p.mergeDeps), { message });
      assert.deepEqual(p.snapshot(), before);
    });
  }
  await t.test('a refused write stops the merge with its reason; earlier sections stay', async () => {
    const p = makeProfile({}, { storage: { failWrites: true } });
    await assert.rejects(applyTavroData(doc({ books: [{ id: 'a', name: 'a.txt' }], highlights: [{ id: 1, text: 't' }] }), {}, p.mergeDeps), /highlights could not be saved/);
    assert.deepEqual([...p.library.rows.keys()], ['a']);
    assert.deepEqual(p.s.highlights, [], 'the appended highlights are taken back');
  });
});

test('typography from a document is taken only as its controls can hold it: no style text gets in', async () => {
  const p = makeProfile({ tavro_font_family: 'Georgia', tavro_font_size: '18' });
  const counts = await applyTavroData(
    doc({
      settings: {
        fontFamily: 'Lora";}\nbody{background:url(http://x.invalid/beacon)}\n.x{font-family:"',
        fontSize: '400',
        lineHeight: '1.8',
        maxWidth: '120px',
        theme: 'dark',
      },
    }),
    { mode: 'import' },
    p.mergeDeps,
  );
  assert.equal(counts.skipped, 3);
  assert.equal(p.storage.getItem('tavro_font_family'), 'Georgia');
  assert.equal(p.storage.getItem('tavro_font_size'), '18');
  assert.equal(p.storage.getItem('tavro_line_height'), '1.8');
  assert.equal(p.storage.getItem('tavro_max_width'), null);
  assert.equal(p.s.lineHeight, 1.8);
  assert.equal(p.s.fontFamily, 'Lora', 'the state keeps its own value');
  assert.equal(p.storage.getItem('tavro_theme'), 'dark', 'the other settings are applied');
});
