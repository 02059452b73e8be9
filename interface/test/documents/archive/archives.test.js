// Archives from outside (EPUB, CBZ, DOCX): the central directory is read before anything is
// inflated; truncated, encrypted and oversized archives are refused; comic pages come in natural
// order with archiver litter left out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import JSZip from 'jszip';
import { readZipDirectory, archiveProblem, MAX_ENTRY_BYTES } from '../../../app/documents/archive/zip-directory.js';
import { orderPages, isPageEntry } from '../../../app/documents/cbz/cbz-pages.js';
import { checkCBZBeforeOpen } from '../../../app/documents/cbz/cbz-loader.js';
import { archiveCheck, docxCheck } from '../../../app/documents/archive/archive-checks.js';

const FIXTURES = process.env.TAVRO_FIXTURES
  ? pathToFileURL(`${process.env.TAVRO_FIXTURES}/`)
  : new URL('../../../../../shared/fixtures/', import.meta.url);
const haveFixtures = existsSync(FIXTURES);

async function zipOf(files) {
  const zip = new JSZip();
  for (const [name, content] of Object.entries(files)) {
    if (name.endsWith('/')) zip.folder(name);
    else zip.file(name, content);
  }
  return zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
}

// Rewrites the declared unpacked size of every central-directory entry (a lying, bomb-like archive).
function declareSize(bytes, size) {
  const out = Uint8Array.from(bytes);
  const dv = new DataView(out.buffer);
  for (let at = 0; at + 4 <= out.length; at += 1) {
    if (dv.getUint32(at, true) === 0x02014b50) dv.setUint32(at + 24, size, true);
  }
  return out;
}

function setEncryptedFlag(bytes) {
  const out = Uint8Array.from(bytes);
  const dv = new DataView(out.buffer);
  for (let at = 0; at + 4 <= out.length; at += 1) {
    if (dv.getUint32(at, true) === 0x02014b50) dv.setUint16(at + 8, dv.getUint16(at + 8, true) | 1, true);
  }
  return out;
}

test('the central directory lists what JSZip lists', async () => {
  const bytes = await zipOf({ 'a/': null, 'a/one.txt': 'x'.repeat(5000), 'two.png': 'y' });
  const entries = readZipDirectory(bytes);
  assert.deepEqual(entries.map((e) => [e.name, e.dir, e.uncompressedSize]), [['a/', true, 0], ['a/one.txt', false, 5000], ['two.png', false, 1]]);
  assert.ok(entries[1].compressedSize < 5000);
  assert.equal(archiveProblem(bytes), null);
});

test('refusals before inflating', async (t) => {
  const good = await zipOf({ 'page1.jpg': 'jpeg', 'page2.jpg': 'jpeg' });
  const cases = [
    ['a truncated archive (no end record)', good.slice(0, good.length - 30), /^not a readable ZIP archive \(no end of central directory/],
    ['a few bytes', good.slice(0, 10), /^not a readable ZIP archive \(file too short\)/],
    ['an encrypted archive', setEncryptedFlag(good), /encrypted/],
    ['an entry declaring more than the bound', declareSize(good, MAX_ENTRY_BYTES + 1), /an entry unpacks to more than 128 MiB/],
    ['entries right at the bound pass', declareSize(good, MAX_ENTRY_BYTES), null],
  ];
  for (const [label, bytes, message] of cases) {
    await t.test(label, () => {
      const problem = archiveProblem(bytes);
      if (message) assert.match(problem ?? '', message);
      else assert.equal(problem, null);
    });
  }
  assert.match(archiveProblem(declareSize(good, 600 * 1024 * 1024), { entryLimit: 2 ** 40 }), /archive unpacks to more than 1 GiB/);
  assert.match(archiveCheck('EPUB error')(good.slice(0, 40)), /^EPUB error: not a readable EPUB archive \(/);
});

test('Word files: the package signature first, then the archive', async () => {
  const docx = await zipOf({ 'word/document.xml': '<w:document/>' });
  assert.equal(docxCheck(docx), null);
  assert.match(docxCheck(Uint8Array.from([0xd0, 0xcf, 0x11, 0xe0, 0, 0])), /^Legacy \.doc files are not supported/);
  assert.match(docxCheck(declareSize(docx, MAX_ENTRY_BYTES + 1)), /^DOCX error: an entry unpacks to more than/);
});

test('comic pages in natural order, litter left out', async (t) => {
  const order = (names) => orderPages(names.map((name) => ({ name, dir: name.endsWith('/') }))).map((e) => e.name);
  await t.test('numbers compare as numbers', () => {
    assert.deepEqual(order(['page10.png', 'page2.png', 'page1.png']), ['page1.png', 'page2.png', 'page10.png']);
  });
  await t.test('folders too', () => {
    assert.deepEqual(order(['Vol 10/1.jpg', 'Vol 2/1.jpg', 'Vol 1/2.jpg', 'Vol 1/1.jpg']), ['Vol 1/1.jpg', 'Vol 1/2.jpg', 'Vol 2/1.jpg', 'Vol 10/1.jpg']);
  });
  await t.test('__MACOSX, resource forks, folders and other files are not pages', () => {
    assert.deepEqual(order(['__MACOSX/._p1.jpg', '__MACOSX/x/p1.jpg', '._p1.jpg', 'a/._p2.JPG', 'img.jpg/', 'ComicInfo.xml', 'p1.JPEG', 'p2.webp', 'p3.avif', 'p4.gif']),
      ['p1.JPEG', 'p2.webp', 'p3.avif', 'p4.gif']);
    assert.equal(isPageEntry('cover.png', true), false);
  });
  await t.test('an archive without images is refused before the open book closes', async () => {
    assert.equal(checkCBZBeforeOpen(await zipOf({ 'ComicInfo.xml': '<x/>', 'notes.txt': 'x' })), 'No images found in CBZ');
    assert.equal(checkCBZBeforeOpen(await zipOf({ 'p/1.jpg': 'x' })), null);
    assert.match(checkCBZBeforeOpen(setEncryptedFlag(await zipOf({ '1.jpg': 'x' }))), /^CBZ error: .*encrypted/);
  });
});

test('the sample archives', { skip: !haveFixtures && 'sample documents not found' }, async (t) => {
  const read = (path) => readFileSync(new URL(path, FIXTURES));
  await t.test('haruko: two chapter folders in natural order', async () => {
    const zip = await JSZip.loadAsync(read('cbz/idpf-haruko-manga-nested-natural-sort.cbz'));
    const entries = [];
    zip.forEach((name, entry) => entries.push(entry));
    const names = orderPages(entries).map((e) => e.name);
    assert.deepEqual(names.slice(0, 10), [1, 2, 3, 4, 5].map((n) => `Haruko/Chapter 1/${n}.jpg`).concat([6, 7, 8, 9, 10].map((n) => `Haruko/Chapter 2/${n}.jpg`)));
  });
  await t.test('the malformed samples are refused, the good ones pass', () => {
    assert.equal(checkCBZBeforeOpen(read('malformed/no-images-haruko.cbz')), 'No images found in CBZ');
    assert.match(archiveCheck('EPUB error')(read('malformed/truncated-half-idpf-wasteland.epub')), /^EPUB error: not a readable EPUB archive/);
    for (const path of ['cbz/comicbox-captain-science-001-nested-folder-xml.cbz', 'epub/idpf-childrens-literature.epub', 'docx/mammoth-tables.docx']) {
      assert.equal(archiveProblem(read(path)), null, path);
    }
  });
});
