// The book's own resources: where an address points inside the archive, font obfuscation undone,
// stylesheets rewritten to the archive's own entries, and entries that inflate past their
// declared size refused. What the section then shows is checked in the real window
// (e2e/epub-content.test.js).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import JSZip from 'jszip';
import { resolveArchivePath, archivePathOfUrl, relativeAddress } from '../../../app/documents/epub/epub-paths.js';
import { obfuscatedFonts, sha1, deobfuscateFont, adobeKey } from '../../../app/documents/epub/epub-fonts.js';
import { SectionResources } from '../../../app/documents/epub/epub-resources.js';
import { itemKind, shownItem, drawableImagePath } from '../../../app/documents/epub/epub-archive.js';
import { declaredSizes, readBoundedEntry, EntrySizeError } from '../../../app/documents/archive/bounded-entry.js';

test('addresses resolve inside the archive: relative, from the root, and climbs stopped at the root', () => {
  const from = 'OEBPS/text/ch1.xhtml';
  const table = [
    ['../images/a.png', 'OEBPS/images/a.png'],
    ['b.png', 'OEBPS/text/b.png'],
    ['./b.png#frag', 'OEBPS/text/b.png'],
    ['b.png?v=2', 'OEBPS/text/b.png'],
    ['/OEBPS/images/a.png', 'OEBPS/images/a.png'],
    ['../../../../../OEBPS/images/a.png', 'OEBPS/images/a.png'],
    ['../../../../../../etc/passwd', 'etc/passwd'],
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

// Settles as the promise, or rejects when it has not settled after a few turns of the event loop.
async function settlesSoon(promise, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} never settled`)), 500);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

test('stylesheet loops are cut, each sheet is read once, and every address still settles', async () => {
  const cases = [
    { what: 'a sheet naming itself in url()', files: { 'a.css': '@font-face { src: url(a.css) } p { color: red }' }, ask: ['a.css'] },
    { what: 'a sheet importing itself', files: { 'a.css': '@import "a.css"; p { color: red }' }, ask: ['a.css'] },
    { what: 'two sheets importing each other, both linked', files: { 'a.css': '@import "b.css"; p { color: red }', 'b.css': '@import "a.css"; q { color: blue }' }, ask: ['a.css', 'b.css'] },
    {
      what: 'a loop of three through url() and @import, all linked',
      files: { 'a.css': '@import url(b.css); p{}', 'b.css': 'x { background: url(c.css) }', 'c.css': '@import "a.css"; y{}' },
      ask: ['c.css', 'a.css', 'b.css'],
    },
  ];
  for (const { what, files, ask } of cases) {
    const reader = fakeReader(files, Object.fromEntries(Object.keys(files).map((p) => [p, 'text/css'])));
    const { URLClass, blobs } = fakeUrls();
    const resources = new SectionResources(reader, { URLClass });
    // As a section asks: every link at once.
    const urls = await settlesSoon(Promise.all(ask.map((path) => resources.url(path))), what);
    for (const url of urls) assert.ok(blobs.has(url), `${what}: a stylesheet address`);
    for (const path of Object.keys(files)) assert.equal(reader.read.filter((p) => p === path).length, 1, `${what}: ${path} read once`);
    // A later section asking again gets the same addresses at once.
    assert.deepEqual(await settlesSoon(Promise.all(ask.map((path) => resources.url(path))), `${what}, again`), urls);
    // An inline style naming a sheet of the loop settles too.
    const inline = await settlesSoon(resources.rewriteCss(`@import "${ask[0]}"; z { background: url(${ask[0]}) }`, 'x.xhtml'), `${what}, inline`);
    assert.match(inline, /^@import url\("blob:own\/\d+"\);/);
    const first = await blobs.get(urls[0]).text();
    assert.doesNotMatch(first, /\.css/, `${what}: no archive path left in ${first}`);
  }
});

// A manifest as the archive guard reads it: [id, path, type, fallback] rows.
function manifestOf(rows) {
  const byPath = new Map();
  const byId = new Map();
  for (const [id, path, type, fallback = ''] of rows) {
    const entry = { id, path, type, fallback };
    byId.set(id, entry);
    byPath.set(path, entry);
  }
  return { byPath, byId };
}

test('a spine item shows through its fallbacks; plain XML only when nothing better follows', () => {
  const manifest = manifestOf([
    ['data', 'd.json', 'application/json', 'data-html'],
    ['data-html', 'd.xhtml', 'application/xhtml+xml'],
    ['plain', 'p.xml', 'application/xml', 'plain-html'],
    ['plain-html', 'p.xhtml', 'application/xhtml+xml'],
    ['lone', 'l.xml', 'text/xml'],
    ['deep', 'deep.dtb', 'application/x-dtbook+xml', 'deep2'],
    ['deep2', 'deep2.xml', 'application/xml', 'deep3'],
    ['deep3', 'deep3.svg', 'image/svg+xml'],
    ['loop1', 'l1.bin', 'application/octet-stream', 'loop2'],
    ['loop2', 'l2.bin', 'application/octet-stream', 'loop1'],
    ['gone', 'gone.json', 'application/json', 'missing-file'],
    ['missing-file', 'missing.xhtml', 'application/xhtml+xml'],
    ['page', 'page.xhtml', 'application/xhtml+xml', 'data-html'],
  ]);
  const present = new Set([...manifest.byPath.keys()].filter((p) => p !== 'missing.xhtml'));
  const has = (path) => present.has(path);
  const table = [
    ['d.json', 'd.xhtml', 'markup'],
    ['p.xml', 'p.xhtml', 'markup'],
    ['l.xml', 'l.xml', 'markup'],
    ['deep.dtb', 'deep3.svg', 'svg'],
    ['l1.bin', null, null],
    ['gone.json', null, null],
    ['page.xhtml', 'page.xhtml', 'markup'],
  ];
  for (const [path, shown, kind] of table) {
    const found = shownItem(manifest, path, has);
    assert.deepEqual(found ? [found.item.path, found.kind] : [null, null], [shown, kind], path);
  }
});

test('an image the web view cannot draw is drawn from its drawable fallback', () => {
  const manifest = manifestOf([
    ['psd', 'i/a.psd', 'image/vnd.adobe.photoshop', 'tif'],
    ['tif', 'i/a.tif', 'image/tiff', 'png'],
    ['png', 'i/a.png', 'image/png'],
    ['lonely', 'i/b.psd', 'image/vnd.adobe.photoshop'],
    ['jpg', 'i/c.jpg', 'image/jpeg', 'png'],
    ['css', 'c.css', 'text/css', 'png'],
  ]);
  const has = () => true;
  const table = [
    ['i/a.psd', 'i/a.png'],
    ['i/a.tif', 'i/a.png'],
    ['i/b.psd', 'i/b.psd'],
    ['i/c.jpg', 'i/c.jpg'],
    ['c.css', 'c.css'],
    ['i/unlisted.png', 'i/unlisted.png'],
  ];
  for (const [path, drawn] of table) assert.equal(drawableImagePath(manifest, path, has), drawn, path);
});

test('a loop is cut where each section enters it: a sheet linked alone still gets the sheets it imports', async () => {
  const files = { 'a.css': '@import "b.css"; .a { x: 1 }', 'b.css': '@import "a.css"; .b { y: 2 }' };
  const reader = fakeReader(files, { 'a.css': 'text/css', 'b.css': 'text/css' });
  const { URLClass, blobs } = fakeUrls();
  const resources = new SectionResources(reader, { URLClass });
  const text = async (url) => blobs.get(url).text();
  const imported = async (url) => text(/@import url\("([^"]+)"\)/.exec(await text(url))?.[1] ?? '');
  // The first section links both; the loop is cut inside b, which a imports.
  const first = resources.sectionScope();
  const [a1] = await settlesSoon(Promise.all(['a.css', 'b.css'].map((p) => resources.url(p, null, 0, first))), 'both linked');
  assert.match(await imported(a1), /\.b \{ y: 2 \}/);
  // A later section links b alone: b imports a, whose import of b is the one cut.
  const later = resources.sectionScope();
  const b2 = await settlesSoon(resources.url('b.css', null, 0, later), 'b alone');
  const aFromB = await imported(b2);
  assert.match(aFromB, /\.a \{ x: 1 \}/);
  assert.doesNotMatch(aFromB, /@import/);
});
