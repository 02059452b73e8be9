// The book's own resources: where an address points inside the archive, font obfuscation undone,
// stylesheets rewritten to the archive's own entries, and entries that inflate past their
// declared size refused. What the section then shows is checked in the real window
// (e2e/epub-content.test.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import JSZip from 'jszip';
import { resolveArchivePath, archivePathOfUrl, relativeAddress } from '../../app/documents/epub-paths.js';
import { obfuscatedFonts, sha1, deobfuscateFont, adobeKey } from '../../app/documents/epub-fonts.js';
import { SectionResources } from '../../app/documents/epub-resources.js';
import { itemKind } from '../../app/documents/epub-archive.js';
import { declaredSizes, readBoundedEntry, EntrySizeError } from '../../app/documents/bounded-entry.js';

test('addresses resolve inside the archive: relative, from the root, and climbs stopped at the root', () => {
  const from = 'OEBPS/text/ch1.xhtml';
  const table = [
    ['../images/a.png', 'OEBPS/images/a.png'],
    ['b.png', 'OEBPS/text/b.png'],
    ['./b.png#frag', 'OEBPS/text/b.png'],
    ['b.png?v=2', 'OEBPS/text/b.png'],
    ['/OEBPS/images/a.png', 'OEBPS/images/a.png'],
    ['../../../../../OEBPS/images/a.png', 'OEBPS/images/a.png'],
    ['../../../../../etc/passwd', 'etc/passwd'],
    ['my%20picture.png', 'OEBPS/text/my picture.png'],
    ['..\\images\\a.png', 'OEBPS/images/a.png'],
    ['https://example.org/a.png', null],
    ['//example.org/a.png', null],
    ['data:image/png;base64,AAAA', null],
    ['file:///etc/passwd', null],
    ['#note', null],
    ['', null],
    ['/', null],
  ];
  for (const [ref, expected] of table) assert.equal(resolveArchivePath(ref, from), expected, ref);
  assert.equal(archivePathOfUrl('/OEBPS/ch%201.xhtml'), 'OEBPS/ch 1.xhtml');
  assert.equal(archivePathOfUrl('tavro://localhost/OEBPS/a.xhtml'), 'OEBPS/a.xhtml');
  assert.equal(relativeAddress('OEBPS/text/a.xhtml', 'OEBPS/images/b c.png'), '../images/b%20c.png');
  assert.equal(relativeAddress('OEBPS/a.png', 'OEBPS/a.png'), 'a.png');
});

test('spine items show by their kind', () => {
  const table = [
    ['application/xhtml+xml', 'a.xhtml', 'markup'],
    ['text/html', 'a.htm', 'markup'],
    ['image/svg+xml', 'cover.svg', 'svg'],
    ['image/jpeg', 'plate.jpg', 'image'],
    ['application/x-dtbook+xml', 'a.dtb', null],
    ['application/octet-stream', 'a.bin', null],
    ['', 'a.xhtml', 'markup'],
    ['', 'a.svg', 'svg'],
    ['', 'a.png', 'image'],
    ['', 'a.bin', null],
  ];
  for (const [type, path, kind] of table) assert.equal(itemKind(type, path), kind, `${type} ${path}`);
});

test('font obfuscation: the files listed, both keys, and the bytes restored', () => {
  const xml = `<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
    <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/><enc:CipherData><enc:CipherReference URI="OEBPS/fonts/a%20b.otf"/></enc:CipherData></enc:EncryptedData>
    <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://ns.adobe.com/pdf/enc#RC"/><enc:CipherData><enc:CipherReference URI="OEBPS/fonts/c.ttf"/></enc:CipherData></enc:EncryptedData>
    <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/><enc:CipherData><enc:CipherReference URI="OEBPS/text/locked.xhtml"/></enc:CipherData></enc:EncryptedData>
  </encryption>`;
  assert.deepEqual([...obfuscatedFonts(xml)], [['OEBPS/fonts/a b.otf', 'idpf'], ['OEBPS/fonts/c.ttf', 'adobe']]);

  for (const text of ['', 'abc', 'x'.repeat(55), 'x'.repeat(64), 'y'.repeat(1000)]) {
    const expected = createHash('sha1').update(text).digest('hex');
    assert.equal(Buffer.from(sha1(new TextEncoder().encode(text))).toString('hex'), expected, `sha1 of ${text.length} bytes`);
  }

  const identifier = ' urn:uuid:12345678-9abc-def0-1234-56789abcdef0\n';
  const font = Uint8Array.from({ length: 3000 }, (_, i) => (i * 7) % 256);
  const idpf = createHash('sha1').update(identifier.replace(/[ \t\r\n]/g, '')).digest();
  const scrambled = Uint8Array.from(font, (b, i) => (i < 1040 ? b ^ idpf[i % 20] : b));
  assert.deepEqual(deobfuscateFont(scrambled, 'idpf', identifier), font);
  const adobe = adobeKey(identifier);
  assert.equal(Buffer.from(adobe).toString('hex'), '123456789abcdef0123456789abcdef0');
  const adobeScrambled = Uint8Array.from(font, (b, i) => (i < 1024 ? b ^ adobe[i % 16] : b));
  assert.deepEqual(deobfuscateFont(adobeScrambled, 'adobe', identifier), font);
  // A short font is XORed over its whole length only.
  assert.deepEqual(deobfuscateFont(scrambled.slice(0, 10), 'idpf', identifier), font.slice(0, 10));
  assert.equal(adobeKey('isbn:9780000000000'), null);
});

// An archive of plain text entries for the resource maker.
function fakeReader(files, types = {}) {
  const read = [];
  return {
    read,
    has: (path) => Object.hasOwn(files, path),
    typeOf: (path) => types[path] || '',
    readBytes: async (path) => {
      read.push(path);
      if (!Object.hasOwn(files, path)) throw new Error(`missing ${path}`);
      return new TextEncoder().encode(files[path]);
    },
  };
}

function fakeUrls() {
  let n = 0;
  const blobs = new Map();
  return {
    blobs,
    URLClass: {
      createObjectURL: (blob) => {
        const url = `blob:own/${(n += 1)}`;
        blobs.set(url, blob);
        return url;
      },
      revokeObjectURL: (url) => blobs.delete(url),
    },
  };
}

test('stylesheets are rewritten to the archive’s own entries; outside addresses and imports go', async () => {
  const files = {
    'OEBPS/css/main.css': '@import "second.css"; @import url(https://far.example/x.css); @import "main.css"; body { background: url(../img/a.png) }',
    'OEBPS/css/second.css': '@font-face { font-family: F; src: url("/OEBPS/fonts/f.woff2") format("woff2"), url(https://far.example/f.woff2); } .m { mask: url(#m); background: url(data:image/png;base64,AA) }',
    'OEBPS/img/a.png': 'png',
    'OEBPS/fonts/f.woff2': 'font',
  };
  const reader = fakeReader(files);
  const { URLClass, blobs } = fakeUrls();
  const resources = new SectionResources(reader, { URLClass });
  const mainUrl = await resources.url('OEBPS/css/main.css');
  const main = await blobs.get(mainUrl).text();
  assert.doesNotMatch(main, /far\.example/);
  assert.match(main, /^@import url\("blob:own\/\d+"\);\s+body \{ background: url\("blob:own\/\d+"\) \}$/);
  const second = await blobs.get(/@import url\("([^"]+)"\)/.exec(main)[1]).text();
  assert.doesNotMatch(second, /far\.example/);
  assert.match(second, /src: url\("blob:own\/\d+"\) format\("woff2"\), url\("data:,"\)/);
  assert.match(second, /mask: url\(#m\)/);
  assert.match(second, /url\(data:image\/png;base64,AA\)/);
  // Each entry is read once, whatever asks for it again.
  await resources.url('OEBPS/img/a.png');
  assert.equal(reader.read.filter((p) => p === 'OEBPS/img/a.png').length, 1);
  resources.revokeAll();
  assert.equal(blobs.size, 0);
});

test('an entry that inflates past its declared size is refused, an honest one is read whole', async () => {
  const zip = new JSZip();
  zip.file('honest.txt', 'x'.repeat(50000));
  zip.file('lying.bin', new Uint8Array(4 * 1024 * 1024), { compression: 'DEFLATE' });
  const bytes = await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' });
  const sizes = declaredSizes(bytes);
  assert.equal(sizes.get('honest.txt'), 50000);
  const opened = await JSZip.loadAsync(bytes);
  assert.equal((await readBoundedEntry(opened.file('honest.txt'), 50000)).length, 50000);
  await assert.rejects(readBoundedEntry(opened.file('lying.bin'), 3000), (err) => err instanceof EntrySizeError && err.message === 'lying.bin unpacks to more than its archive declares');
});
