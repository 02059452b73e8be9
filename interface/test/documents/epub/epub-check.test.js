// The archive check that runs before the EPUB renderer: a broken or locked book must be refused at
// once with a reason, and every well-formed book must pass.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import JSZip from 'jszip';
import { checkEpubArchive, rootfilePath, hasContentEncryption } from '../../../app/documents/epub/epub-check.js';

const FIXTURES = new URL('../../../../../shared/fixtures/', import.meta.url).pathname;

const CONTAINER = `<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`;

function encryptionXml(algorithm) {
  return `<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
<enc:EncryptedData><enc:EncryptionMethod Algorithm="${algorithm}"/></enc:EncryptedData></encryption>`;
}

async function archive(entries) {
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip');
  for (const [path, text] of Object.entries(entries)) zip.file(path, text);
  return zip.generateAsync({ type: 'uint8array' });
}

const GOOD = { 'META-INF/container.xml': CONTAINER, 'OEBPS/content.opf': '<package/>' };

test('archives the check refuses, each with its reason', async (t) => {
  const good = await archive(GOOD);
  const cases = [
    ['half an archive', good.slice(0, Math.floor(good.length / 2)), /not a readable EPUB archive/],
    ['no bytes at all', new Uint8Array(0), /not a readable EPUB archive/],
    ['no container', await archive({ 'OEBPS/content.opf': '<package/>' }), /no META-INF\/container\.xml/],
    ['a container naming nothing', await archive({ 'META-INF/container.xml': '<container/>' }), /names no package document/],
    ['a missing package document', await archive({ 'META-INF/container.xml': CONTAINER }), /package document .* is missing/],
    [
      'content encryption',
      await archive({ ...GOOD, 'META-INF/encryption.xml': encryptionXml('http://www.w3.org/2001/04/xmlenc#aes128-cbc') }),
      /encrypted \(DRM\)/,
    ],
  ];
  for (const [name, bytes, reason] of cases) {
    await t.test(name, () => assert.rejects(checkEpubArchive(bytes, JSZip), reason));
  }
});

test('archives the check lets through', async (t) => {
  const cases = [
    ['a plain book', GOOD],
    ['obfuscated fonts only', { ...GOOD, 'META-INF/encryption.xml': encryptionXml('http://www.idpf.org/2008/embedding') }],
    ['the folder name in another case', { 'meta-inf/container.xml': CONTAINER, 'OEBPS/content.opf': '<package/>' }],
  ];
  for (const [name, entries] of cases) {
    await t.test(name, async () => {
      assert.deepEqual(await checkEpubArchive(await archive(entries), JSZip), { rootfile: 'OEBPS/content.opf' });
    });
  }
});

test('container and encryption reading', () => {
  assert.equal(rootfilePath(CONTAINER), 'OEBPS/content.opf');
  assert.equal(rootfilePath("<c:rootfile full-path='book.opf'/>"), 'book.opf');
  assert.equal(rootfilePath('<rootfiles/>'), '');
  assert.equal(hasContentEncryption(''), false);
  assert.equal(hasContentEncryption(encryptionXml('http://ns.adobe.com/pdf/enc#RC')), false);
  assert.equal(hasContentEncryption(encryptionXml('http://www.w3.org/2001/04/xmlenc#aes256-cbc')), true);
});

test('the sample books pass and the truncated one fails', async (t) => {
  if (!existsSync(FIXTURES)) return t.skip(`sample documents not found at ${FIXTURES}`);
  for (const name of readdirSync(join(FIXTURES, 'epub'))) {
    await t.test(name, async () => {
      const { rootfile } = await checkEpubArchive(readFileSync(join(FIXTURES, 'epub', name)), JSZip);
      assert.match(rootfile, /\.opf$/);
    });
  }
  const truncated = readFileSync(join(FIXTURES, 'malformed', 'truncated-half-idpf-wasteland.epub'));
  await assert.rejects(checkEpubArchive(truncated, JSZip), /not a readable EPUB archive/);
});
