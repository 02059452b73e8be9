// Reading a received bundle: the size checks on the central directory before anything is inflated,
// the refusals with their messages, the book entry's fallbacks and name, and outside input that
// is taken only as far as it has the right kind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { readBundle, BundleError } from '../../app/bundles/read.js';
import { checkBundle } from '../../app/bundles/receive.js';
import { registerPreOpenCheck } from '../../app/documents/load-file.js';
import { BOOK_BYTES, zipOf, manifestOf, declareSizes } from './support.js';

const MiB = 1024 * 1024;

const annotationsOf = (fields) => JSON.stringify({ version: 1, highlights: [], bookmarks: [], ...fields });

async function refusal(bytes) {
  try {
    await readBundle(bytes, JSZip);
  } catch (err) {
    return err.message;
  }
  return null;
}

test('sizes are checked on the central directory before inflating', async () => {
  const good = await zipOf([['book.epub', BOOK_BYTES], ['manifest.json', manifestOf()]]);
  const cases = [
    ['one entry declares more than 200 MiB', declareSizes(good, (i) => (i === 0 ? 200 * MiB + 1 : undefined)), 'an entry unpacks to more than 200 MiB (book.epub)'],
    ['all entries together exceed 200 MiB', declareSizes(good, () => 150 * MiB), 'the archive unpacks to more than 200 MiB'],
    ['a truncated bundle', good.slice(0, good.length - 40), /^not a readable \.tvb archive \(no end of central directory/],
    ['not a ZIP at all', new TextEncoder().encode('just some text, not an archive at all'), /^not a readable \.tvb archive/],
  ];
  for (const [label, bytes, expected] of cases) {
    const message = await refusal(bytes);
    if (expected instanceof RegExp) assert.match(message ?? '', expected, label);
    else assert.equal(message, expected, label);
  }
  // An entry that unpacks to more than it declares is stopped at its declared size.
  const understated = declareSizes(good, (i) => (i === 0 ? 100 : undefined));
  assert.equal(await refusal(understated), 'book.epub unpacks to more than its archive declares');
  assert.equal(await refusal(good), null);
});

test('refusals: no manifest, not a bundle, damaged manifest, no book', async () => {
  const cases = [
    [[['book.epub', BOOK_BYTES]], 'Not a valid .tvb file — missing manifest.json'],
    [[['book.epub', BOOK_BYTES], ['manifest.json', manifestOf({ _tvb: false })]], 'Not a valid .tvb file'],
    [[['book.epub', BOOK_BYTES], ['manifest.json', JSON.stringify({ title: 'x' })]], 'Not a valid .tvb file'],
    [[['book.epub', BOOK_BYTES], ['manifest.json', '[true]']], 'Not a valid .tvb file'],
    [[['book.epub', BOOK_BYTES], ['manifest.json', '{"_tvb": tr']], 'Not a valid .tvb file — manifest.json is damaged'],
    [[['manifest.json', manifestOf()], ['book.exe', BOOK_BYTES]], 'Book file not found in .tvb bundle'],
  ];
  for (const [entries, message] of cases) {
    const bytes = await zipOf(entries);
    assert.equal(await refusal(bytes), message);
  }
});

test('the book entry, its name, and the members the receiver takes', async () => {
  const hostile = '<img src=x onerror="window.__ran=1">';
  const bytes = await zipOf([
    ['manifest.json', manifestOf({ title: hostile, fileName: '../../evil/Pride.mobi', fileType: 'mobi' })],
    ['annotations.json', annotationsOf({
      highlights: [{ id: 1, text: 'kept', note: hostile }, { id: 2 }, 'text', null, { id: 3, text: 42 }],
      bookmarks: [{ id: 5, page: 2, label: 'b' }, 7],
      hlStyle: 'zigzag',
    })],
    ['subjects.json', JSON.stringify({ subjects: [' Fiction ', 'Fiction', 3, '', 'Romance'] })],
    ['book.epub', BOOK_BYTES],
  ]);
  const bundle = await readBundle(bytes, JSZip);
  // Only book.epub is there: its bytes, opened as what they are under the sender's name (a name,
  // never a path), never as the kind a disagreeing name would make of them.
  assert.equal(bundle.bookName, 'Pride.epub');
  assert.deepEqual(bundle.bookBytes, BOOK_BYTES);
  assert.deepEqual(bundle.highlights, [{ id: 1, text: 'kept', note: hostile }]);
  assert.deepEqual(bundle.bookmarks, [{ id: 5, page: 2, label: 'b' }]);
  assert.equal(bundle.hlStyle, null);
  assert.deepEqual(bundle.subjects, ['Fiction', 'Romance']);
  assert.equal(bundle.source, hostile);

  const names = [
    [{ fileName: 'nested.tvb', fileType: 'pdf' }, [['book.pdf', 'x']], 'book.pdf'],
    [{ fileName: undefined, fileType: 'txt' }, [['book.txt', 'x']], 'book.txt'],
    [{ fileName: 'notes', fileType: '../x' }, [['book.docx', 'x']], 'book.docx'],
    [{ fileName: '../../../../tmp/pwned.txt', fileType: 'txt' }, [['book.epub', 'x']], 'pwned.epub'],
    [{ fileName: 'Emma.htm', fileType: 'html' }, [['book.html', 'x']], 'Emma.htm'],
    [{ fileName: 'Kim.azw3', fileType: 'mobi' }, [['book.mobi', 'x']], 'Kim.azw3'],
    [{ fileName: 'a/..', fileType: 'pdf' }, [['book.pdf', 'x']], 'book.pdf'],
    [{ fileName: '..\\..\\win.PDF', fileType: 'pdf' }, [['book.pdf', 'x']], 'win.PDF'],
    [{ fileName: '.txt', fileType: 'epub' }, [['book.epub', 'x']], 'book.epub'],
  ];
  for (const [fields, entries, expected] of names) {
    const b = await readBundle(await zipOf([['manifest.json', manifestOf(fields)], ...entries]), JSZip);
    assert.equal(b.bookName, expected, JSON.stringify(fields));
  }
});

test('damaged or absent annotations and subjects read as empty; the book still opens', async () => {
  const bytes = await zipOf([['manifest.json', manifestOf({ title: '', fileName: 'p.epub' })], ['annotations.json', '{oops'], ['subjects.json', 'null'], ['book.epub', BOOK_BYTES]]);
  const bundle = await readBundle(bytes, JSZip);
  assert.deepEqual([bundle.highlights, bundle.bookmarks, bundle.hlStyle, bundle.subjects, bundle.source], [[], [], null, [], 'p.epub']);
  assert.ok(new BundleError('x') instanceof Error);
});

test('the check before the open: its notice, and the book inside checked as its own kind', async () => {
  registerPreOpenCheck('fb2', (bytes) => (new TextDecoder().decode(bytes).startsWith('<FictionBook') ? null : 'FB2 error: not a FictionBook'));
  const bad = await zipOf([['book.epub', BOOK_BYTES]]);
  assert.equal(await checkBundle(bad, { JSZip }), '.tvb error: Not a valid .tvb file — missing manifest.json');
  const wrongBook = await zipOf([['manifest.json', manifestOf({ fileName: 'x.fb2', fileType: 'fb2' })], ['book.fb2', 'plain text']]);
  assert.equal(await checkBundle(wrongBook, { JSZip }), 'FB2 error: not a FictionBook');
  const fine = await zipOf([['manifest.json', manifestOf({ fileName: 'x.fb2', fileType: 'fb2' })], ['book.fb2', '<FictionBook/>']]);
  assert.equal(await checkBundle(fine, { JSZip }), null);
});
