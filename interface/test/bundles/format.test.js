// The bundle's archive as the export writes it: six entries in order, each DEFLATE at level 6,
// the JSON shapes with their key order, the README and the download name; which records travel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import JSZip from 'jszip';
import { readZipDirectory } from '../../app/documents/archive/zip-directory.js';
import {
  buildBundleEntries,
  zipBundle,
  bookKeysOf,
  selectBookRecords,
  bundleDownloadBase,
  buildReadme,
} from '../../app/bundles/format.js';
import { BOOK_BYTES } from './support.js';

// JSZip's own deflater: the level is seen only in the bytes it writes.
const pako = createRequire(createRequire(import.meta.url).resolve('jszip'))('pako');

const HIGHLIGHTS = [
  { id: 1, bookKey: 'fp1', text: 'a truth universally acknowledged', color: 'teal', page: 1, epubHref: null, note: 'famous', tags: ['open'], ts: 't' },
  { id: 2, bookKey: 'fp1', text: 'single man', color: 'yellow', page: 2, epubHref: null, note: '', tags: [], ts: 't' },
  { id: 3, bookKey: 'fp1', text: 'good fortune', color: 'teal', page: 3, epubHref: null, note: '', tags: [], ts: 't' },
];
const BOOKMARKS = [{ id: 9, bookKey: 'fp1', label: 'Chapter 1', page: 1, fileType: 'epub', epubHref: 'c1.xhtml', ts: 't' }];
const NLP = {
  totalTokens: 1234, uniqueWords: 300, sentences: 80, ttr: 0.4, ld: 0.5, fkGrade: 7.2, fleschEase: 60, hapax: 90,
  themes: [{ theme: 'Love', strength: 0.456 }, { theme: 'Money', strength: 1 }],
  focusAreas: [], entities: [{ name: 'Darcy', type: 'PERSON', count: 3 }],
  topWords: Array.from({ length: 150 }, (_, i) => [`w${i}`, { count: 150 - i }]),
  chapterNLP: [{ title: 'One' }], wordFreqMap: { not: 'carried' },
};

function fixedClock() {
  let tick = 0;
  return () => new Date(Date.UTC(2024, 0, 2, 3, 4, 5, tick++));
}

function exportOf({ fileType = 'epub', nlp = NLP, highlights = HIGHLIGHTS, subjects = ['Fiction', 'Romance'], contentHash = 'fp1' } = {}) {
  return buildBundleEntries(
    { bytes: BOOK_BYTES, fileType, title: 'Pride & Prejudice', fileName: `pride.${fileType}`, contentHash, totalPages: 40, lastPage: 7 },
    {
      highlights,
      bookmarks: BOOKMARKS,
      hlLabels: { yellow: 'Key idea', teal: 'Evidence', rose: 'Question', blue: 'Vocab' },
      hlStyle: 'line',
      nlp,
      chapters: [{ title: 'One', text: 'long text', href: 'c1.xhtml' }, { title: 'Two', text: 'more' }],
      subjects,
    },
    fixedClock(),
  );
}

test('the archive holds six entries in order, each DEFLATE at level 6', async () => {
  const { entries } = exportOf();
  const bytes = await zipBundle(entries, JSZip, 'uint8array');
  const names = readZipDirectory(bytes).map((entry) => entry.name);
  assert.deepEqual(names, ['book.epub', 'annotations.json', 'analysis.json', 'subjects.json', 'manifest.json', 'README.md']);
  const zip = await JSZip.loadAsync(bytes);
  for (const [name, content] of entries) {
    const data = zip.files[name]._data;
    assert.equal(data.compression.magic, '\x08\x00', `${name} is deflated`);
    const raw = typeof content === 'string' ? new TextEncoder().encode(content) : content;
    assert.deepEqual(Buffer.from(data.compressedContent), Buffer.from(pako.deflateRaw(raw, { level: 6 })), `${name} at level 6`);
  }
  assert.deepEqual(await zip.file('book.epub').async('uint8array'), BOOK_BYTES, 'the book goes in unchanged');
});

test('the JSON entries: shapes, key order, counts and two-space indentation', () => {
  const { entries, manifest } = exportOf();
  const byName = new Map(entries);
  const text = byName.get('annotations.json');
  assert.match(text, /^\{\n {2}"version": 1,\n {2}"highlights": \[/);
  const annotations = JSON.parse(text);
  assert.deepEqual(Object.keys(annotations), ['version', 'highlights', 'bookmarks', 'hlLabels', 'hlStyle', 'exportedAt', 'exportedBy']);
  assert.deepEqual(annotations.highlights, HIGHLIGHTS, 'records travel unchanged, sender key included');
  assert.equal(annotations.exportedBy, 'Tavro Reader');
  assert.match(annotations.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

  const analysis = JSON.parse(byName.get('analysis.json'));
  assert.deepEqual(Object.keys(analysis), ['version', 'nlp', 'chapterTexts', 'exportedAt']);
  assert.deepEqual(Object.keys(analysis.nlp), ['totalTokens', 'uniqueWords', 'sentences', 'ttr', 'ld', 'fkGrade', 'fleschEase', 'hapax', 'themes', 'focusAreas', 'entities', 'topWords', 'chapterNLP']);
  assert.equal(analysis.nlp.topWords.length, 100);
  assert.deepEqual(analysis.chapterTexts, [{ title: 'One', href: 'c1.xhtml' }, { title: 'Two' }]);
  assert.notEqual(analysis.exportedAt, annotations.exportedAt, 'each entry takes its own time');

  assert.deepEqual(JSON.parse(byName.get('subjects.json')), { subjects: ['Fiction', 'Romance'] });

  assert.deepEqual(Object.keys(manifest), ['_tvb', 'version', 'title', 'fileName', 'fileType', 'fileSize', 'contentHash', 'wordCount', 'totalPages', 'lastPage', 'exportedAt', 'exportedBy', 'highlights', 'bookmarks', 'subjects']);
  assert.deepEqual(JSON.parse(byName.get('manifest.json')), manifest);
  assert.equal(manifest._tvb, true);
  assert.equal(manifest.fileSize, BOOK_BYTES.length);
  assert.deepEqual([manifest.highlights, manifest.bookmarks, manifest.wordCount, manifest.totalPages, manifest.lastPage], [3, 1, 1234, 40, 7]);
  assert.equal(manifest.exportedBy, 'Tavro Reader v1');
});

test('edge cases: a TXT book, no analysis, no type', () => {
  const txt = exportOf({ fileType: 'txt', contentHash: null, nlp: null });
  assert.equal(txt.entries[0][0], 'book.txt');
  assert.equal(txt.manifest.contentHash, null);
  assert.equal(txt.manifest.wordCount, 0);
  assert.equal(JSON.parse(new Map(txt.entries).get('analysis.json')).nlp, null);
  const readme = new Map(txt.entries).get('README.md');
  assert.ok(readme.includes('\n- Words: 0\n'));
  assert.ok(!readme.includes('Reading time') && !readme.includes('Reading level'));
  const none = exportOf({ fileType: '' });
  assert.equal(none.entries[0][0], 'book.epub');
  assert.equal(none.manifest.fileType, 'epub');
});

test('the README: facts, the colour groups in first-seen order, themes and subjects', () => {
  const { manifest } = exportOf();
  const readme = buildReadme(
    { manifest, highlights: HIGHLIGHTS, bookmarks: BOOKMARKS, labels: { teal: 'Evidence', yellow: '' }, nlp: NLP, subjects: ['Fiction', 'Romance'] },
    { formatDate: () => '2 Jan 2024', formatNumber: (n) => n.toLocaleString('en-US') },
  );
  assert.equal(
    readme,
    [
      '# Pride & Prejudice', '', '**Exported from Tavro Reader** on 2 Jan 2024', '',
      '## Book info', '- File: pride.epub', '- Words: 1,234', '- Reading time: ~5 minutes', '- Reading level: Grade 7.2', '',
      '## Annotations', '- Highlights: 3', '- Bookmarks: 1', '',
      '## Highlights', '',
      '### Evidence', '',
      '> a truth universally acknowledged', '', '*Note: famous*', '', '— p.1', '',
      '> good fortune', '', '— p.3', '',
      '### yellow', '',
      '> single man', '', '— p.2', '',
      '## Themes', '', '- **Love** (46%)', '- **Money** (100%)', '',
      '## Subjects', '', 'Fiction · Romance',
    ].join('\n'),
  );
});

test('the download name: one hyphen per other character, lower case, 40 at most', () => {
  const cases = [
    ['Pride & Prejudice', 'pride---prejudice'],
    ['A'.repeat(60), 'a'.repeat(40)],
    ['Война и мир', '-----------'],
    ['', 'book'],
    ['😀 Emoji', '--emoji'],
  ];
  for (const [title, name] of cases) assert.equal(bundleDownloadBase(title), name, title);
});

test('which stored records travel: keyless ones always, other books never', () => {
  const keys = bookKeysOf({ currentKey: 'fp1', libId: 'lib-1', contentHash: 'fp1', fileName: 'pride.epub', size: 100 });
  assert.deepEqual(keys, ['fp1', 'lib-1', 'pride_epub_100']);
  const records = [
    { id: 1, bookKey: 'fp1', text: 'a' },
    { id: 2, bookKey: '', text: 'no key' },
    { id: 3, text: 'no key at all' },
    { id: 4, bookKey: 'other-book', text: 'a' },
    { id: 5, bookKey: 'lib-1', text: 'by library id' },
    { id: 6, bookKey: 'pride_epub_100', text: 'by name and size' },
    null,
  ];
  assert.deepEqual(selectBookRecords(records, keys).map((r) => r.id), [1, 2, 3, 5, 6]);
});
