// Entities a document declares of its own are refused before any XML parser sees the document:
// a few kilobytes of nested entities expand to gigabytes inside the parser. Ordinary document type
// declarations (XHTML, NCX, HTML) pass.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import JSZip from 'jszip';
import { Window } from 'happy-dom';
import { declaresOwnEntities, declaresDocumentType, decodeXmlGuarded, internalSubset, parseXmlGuarded, XmlEntityError } from '../../../app/documents/text/xml-entity-guard.js';
import { guardEpubArchive, UNSHOWABLE_MARK } from '../../../app/documents/epub/epub-archive.js';
import { checkEpubArchive } from '../../../app/documents/epub/epub-check.js';

// Nine levels of ten: "ha" a billion times once expanded.
function laughs(root = 'html') {
  const entities = ['<!ENTITY l0 "ha">'].concat(Array.from({ length: 9 }, (_, i) => `<!ENTITY l${i + 1} "${`&l${i};`.repeat(10)}">`));
  return `<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE ${root} [\n${entities.join('\n')}\n]>\n`;
}

const XHTML_BODY = '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>t</title></head><body><p>&l9;</p></body></html>';

test('documents that declare entities of their own, and documents that do not', () => {
  const refused = [
    ['nested entities', laughs() + XHTML_BODY],
    ['an external entity', '<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/passwd">]><x>&e;</x>'],
    ['a parameter entity', '<!DOCTYPE x [<!ENTITY % p "<!ENTITY q \'boom\'>"> %p;]><x>&q;</x>'],
    ['after a BOM, a declaration and a comment', '\uFEFF<?xml version="1.0"?>\n<!-- made by hand -->\n<!DOCTYPE x [<!ENTITY a "b">]><x>&a;</x>'],
    ['a lower-case keyword', '<!doctype x [<!entity a "b">]><x/>'],
    ['after a public identifier holding a bracket', '<!DOCTYPE x PUBLIC "-//A [B]//EN" "x.dtd" [<!ENTITY a "b">]><x/>'],
    ['behind a bracket in a quoted value', '<!DOCTYPE x [<!ATTLIST x y CDATA "]"><!ENTITY a "b">]><x/>'],
    ['an internal subset never closed', '<!DOCTYPE x [<!ENTITY a "b">'],
    ['behind a processing instruction holding a bracket', '<!DOCTYPE html [<?x ]?><!ENTITY l0 "ha"><!ENTITY l1 "&l0;&l0;">]><html>&l1;</html>'],
    ['behind a processing instruction holding a comment and a quote', '<!DOCTYPE x [<?x <!-- " ?><!ENTITY a "b"><!-- --> ]><x>&a;</x>'],
    ['after text the prolog cannot hold', 'junk<!DOCTYPE x [<!ENTITY a "b">]><x>&a;</x>'],
    ['behind a declaration the scan does not know', '<!DOCTYPE x [<!WHAT ]> <!ENTITY a "b"> ]><x>&a;</x>'],
  ];
  for (const [name, text] of refused) assert.equal(declaresOwnEntities(text), true, name);
  const passed = [
    ['no declaration', '<?xml version="1.0"?><x>text</x>'],
    ['XHTML 1.1', '<?xml version="1.0"?><!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd"><html/>'],
    ['the NCX', '<!DOCTYPE ncx PUBLIC "-//NISO//DTD ncx 2005-1//EN" "http://www.daisy.org/z3986/2005/ncx-2005-1.dtd"><ncx/>'],
    ['HTML', '<!DOCTYPE html><html/>'],
    ['an empty internal subset', '<!DOCTYPE x []><x/>'],
    ['an entity declaration in a comment of the subset', '<!DOCTYPE x [<!-- <!ENTITY a "b"> -->]><x/>'],
    ['a processing instruction in the subset', '<!DOCTYPE x [<?pi <!ENTITY a "b"> ?>]><x/>'],
    ['a start tag in a quoted value, then the root', '<!DOCTYPE x [<!ATTLIST x y CDATA "<z>">]><x y="<!ENTITY"/>'],
    ['the words as text after the root', '<x>&lt;!DOCTYPE y [&lt;!ENTITY a "b"&gt;]&gt;</x><!-- <!DOCTYPE z [<!ENTITY a "b">]> -->'],
  ];
  for (const [name, text] of passed) assert.equal(declaresOwnEntities(text), false, name);
  assert.equal(declaresDocumentType('<!DOCTYPE html><html/>'), true);
  assert.equal(internalSubset('<x/>'), null);
});

// The same prolog in every encoding a parser follows by the byte-order mark or by the zero bytes
// around the first "<".
function encoded(text, encoding) {
  const units = Array.from(text, (ch) => ch.codePointAt(0));
  if (encoding === 'utf-8') return new Uint8Array(Buffer.from(text, 'utf8'));
  const width = encoding.startsWith('utf-32') ? 4 : 2;
  const little = encoding.endsWith('le');
  const out = new DataView(new ArrayBuffer(units.length * width));
  units.forEach((code, i) => {
    if (width === 4) out.setUint32(i * 4, code, little);
    else out.setUint16(i * 2, code, little);
  });
  return new Uint8Array(out.buffer);
}

test('bytes are judged as the text the parser will see, in every encoding it follows', async (t) => {
  const bomb = '<?xml version="1.0"?><!DOCTYPE svg [<!ENTITY a "b"><!ENTITY c "&a;&a;">]><svg xmlns="http://www.w3.org/2000/svg"><text>&c;</text></svg>';
  const plain = '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg"><text>Plain ü words</text></svg>';
  for (const encoding of ['utf-8', 'utf-16le', 'utf-16be', 'utf-32le', 'utf-32be']) {
    for (const mark of ['\uFEFF', '']) {
      await t.test(`${encoding}${mark ? ' with its byte-order mark' : ' without a mark'}`, () => {
        assert.throws(() => decodeXmlGuarded(encoded(mark + bomb, encoding), 'pic.svg'), /^XmlEntityError: pic\.svg declares entities of its own/);
        assert.equal(decodeXmlGuarded(encoded(mark + plain, encoding)), plain);
      });
    }
  }
  // A declaration that names the encoding decides for bytes without a mark.
  const cyrillic = Uint8Array.from([...Buffer.from('<?xml version="1.0" encoding="windows-1251"?><x>'), 0xcf, 0xf0, 0xe8, ...Buffer.from('</x>')]);
  assert.match(decodeXmlGuarded(cyrillic), /<x>При<\/x>/);
});

test('the guarded parse refuses a document declaring entities before the parser sees it, and parses the others as asked', () => {
  const win = new Window();
  const seen = [];
  class WatchedParser extends win.DOMParser {
    parseFromString(text, type) {
      seen.push(type);
      return super.parseFromString(text, type);
    }
  }
  for (const type of ['application/xml', 'text/xml', 'application/xhtml+xml', 'image/svg+xml']) {
    assert.throws(() => parseXmlGuarded(laughs('x') + '<x>&l9;</x>', type, { what: 'feed.xml', DOMParserClass: WatchedParser }), (err) => {
      assert.ok(err instanceof XmlEntityError);
      assert.equal(err.message, 'feed.xml declares entities of its own (a DTD); it was not read');
      return true;
    });
    assert.deepEqual(seen, [], `${type}: no parser saw it`);
    const doc = parseXmlGuarded('<?xml version="1.0"?><!DOCTYPE x PUBLIC "-//A//EN" "x.dtd"><x><y>words</y></x>', type, { DOMParserClass: WatchedParser });
    assert.equal(doc.getElementsByTagName('y')[0].textContent, 'words');
    assert.deepEqual(seen.splice(0), [type]);
  }
  assert.throws(() => parseXmlGuarded(laughs('x') + '<x/>', 'text/xml'), /^XmlEntityError: the document declares entities/);
});

// Scripts of the page: the application, the entry module and the cloud-sync script.
const SOURCE_DIRS = ['app', 'src', 'cloudsync'].map((dir) => fileURLToPath(new URL(`../../../${dir}/`, import.meta.url)));
const GUARD = fileURLToPath(new URL('../../../app/documents/text/xml-entity-guard.js', import.meta.url));

function scripts(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return scripts(path);
    return entry.name.endsWith('.js') ? [path] : [];
  });
}

test('every XML the interface parses goes through the guarded parse: elsewhere only HTML is parsed', () => {
  const found = [];
  let parses = 0;
  for (const file of SOURCE_DIRS.flatMap(scripts)) {
    if (file === GUARD) continue;
    readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
      if (!line.includes('parseFromString(')) return;
      parses += 1;
      if (!/parseFromString\(.*'text\/html'\)/.test(line)) found.push(`${relative(join(GUARD, '../../../..'), file)}:${i + 1}`);
    });
  }
  assert.ok(parses >= 5, `found ${parses} parses`);
  assert.deepEqual(found, [], 'parses of XML outside the guard');
});

async function epubZip(entries) {
  const zip = new JSZip();
  for (const [path, text] of Object.entries(entries)) zip.file(path, text);
  const bytes = await zip.generateAsync({ type: 'uint8array' });
  return { bytes, zip: await JSZip.loadAsync(bytes) };
}

const CONTAINER = '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>';
const OPF = `<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">x</dc:identifier></metadata>
<manifest><item id="bomb" href="bomb.xhtml" media-type="application/xhtml+xml"/><item id="plain" href="plain.xhtml" media-type="application/xhtml+xml"/><item id="pic" href="pic.svg" media-type="image/svg+xml"/><item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/></manifest>
<spine><itemref idref="bomb"/><itemref idref="plain"/></spine></package>`;
const PLAIN = '<?xml version="1.0"?><html xmlns="http://www.w3.org/1999/xhtml"><head><title>p</title></head><body><p>Plain words.</p></body></html>';

test('an EPUB section declaring entities becomes the page that says it cannot be shown; its other XML is refused unparsed', async () => {
  const { bytes, zip } = await epubZip({
    'META-INF/container.xml': CONTAINER,
    'OEBPS/content.opf': OPF,
    'OEBPS/bomb.xhtml': laughs() + XHTML_BODY,
    'OEBPS/plain.xhtml': PLAIN,
    'OEBPS/bomb.opf': laughs('package') + OPF.replace('<?xml version="1.0"?>', ''),
    'OEBPS/pic.svg': `${laughs('svg')}<svg xmlns="http://www.w3.org/2000/svg"><text>&l9;</text></svg>`,
    'OEBPS/toc.ncx': `${laughs('ncx')}<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><navMap><navPoint><navLabel><text>&l9;</text></navLabel></navPoint></navMap></ncx>`,
  });
  const win = new Window();
  const seen = [];
  class WatchedParser extends win.DOMParser {
    parseFromString(text, type) {
      seen.push(text);
      return super.parseFromString(text, type);
    }
  }
  const watched = Object.create(win, { DOMParser: { value: WatchedParser } });
  const book = { archive: { zip } };
  const reader = guardEpubArchive(book, bytes, { win: watched });
  await book.archive.request('/OEBPS/content.opf');
  const bomb = await book.archive.request('/OEBPS/bomb.xhtml');
  assert.equal(bomb.querySelector(`[${UNSHOWABLE_MARK}]`)?.getAttribute(UNSHOWABLE_MARK), 'bomb.xhtml');
  assert.match(bomb.documentElement.textContent, /This part of the book \(bomb\.xhtml\) cannot be shown\./);
  const plain = await book.archive.request('/OEBPS/plain.xhtml');
  assert.equal(plain.querySelector('p').textContent, 'Plain words.');
  // The contents are left out: the renderer gets an empty list of them, and pages the book.
  const ncx = await book.archive.request('/OEBPS/toc.ncx');
  assert.equal(ncx.documentElement.localName, 'ncx');
  assert.equal(ncx.getElementsByTagName('navPoint').length, 0);
  await assert.rejects(book.archive.request('/OEBPS/bomb.opf'), XmlEntityError);
  await assert.rejects(reader.readBytes('OEBPS/pic.svg'), /pic\.svg declares entities of its own/);
  assert.equal(seen.filter((text) => /<!ENTITY/.test(text)).length, 0, 'no parser saw a declared entity');
});

test('the archive check refuses a container or package document declaring entities, with the reason', async () => {
  const cases = [
    ['the container', { 'META-INF/container.xml': laughs('container') + CONTAINER.replace('<?xml version="1.0"?>', ''), 'OEBPS/content.opf': OPF }, /^container\.xml declares entities of its own/],
    ['the package document', { 'META-INF/container.xml': CONTAINER, 'OEBPS/content.opf': laughs('package') + OPF.replace('<?xml version="1.0"?>', '') }, /^the package document declares entities of its own/],
  ];
  for (const [name, entries] of cases) {
    const { bytes } = await epubZip(entries);
    await assert.rejects(checkEpubArchive(bytes, JSZip), (err) => {
      assert.match(err.message, entries && cases.find((c) => c[0] === name)[2]);
      assert.ok(err.message.length <= 80, `${name}: the reason fits the notice`);
      return true;
    });
  }
});

test('every XML file of an EPUB is read in its own encoding: a UTF-16 package and section read as written, a UTF-16 picture declaring entities is refused', async () => {
  const utf16 = (text) => encoded(`\uFEFF${text.replace('<?xml version="1.0"?>', '<?xml version="1.0" encoding="UTF-16"?>')}`, 'utf-16le');
  const { bytes, zip } = await epubZip({
    'META-INF/container.xml': CONTAINER,
    'OEBPS/content.opf': utf16(OPF),
    'OEBPS/plain.xhtml': utf16(PLAIN.replace('Plain words.', 'Plain wörds, ĉu?')),
    'OEBPS/bomb.xhtml': PLAIN,
    'OEBPS/pic.svg': encoded(`\uFEFF<?xml version="1.0" encoding="UTF-16"?>${laughs('svg').replace(/^<\?xml[^>]*>/, '')}<svg xmlns="http://www.w3.org/2000/svg"><text>&l9;</text></svg>`, 'utf-16be'),
  });
  assert.deepEqual(await checkEpubArchive(bytes, JSZip), { rootfile: 'OEBPS/content.opf' });
  const win = new Window();
  const book = { archive: { zip } };
  const reader = guardEpubArchive(book, bytes, { win });
  const opf = await book.archive.request('/OEBPS/content.opf');
  assert.equal(opf.getElementsByTagName('parsererror').length, 0);
  assert.equal(reader.typeOf('OEBPS/plain.xhtml'), 'application/xhtml+xml');
  assert.equal(reader.packageProblem(), null);
  const plain = await book.archive.request('/OEBPS/plain.xhtml');
  assert.equal(plain.querySelector('p').textContent, 'Plain wörds, ĉu?');
  await assert.rejects(reader.readBytes('OEBPS/pic.svg'), /pic\.svg declares entities of its own/);
});
