// PalmDOC decompression and the MOBI record table, on small files built here and on the samples.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { Window } from 'happy-dom';
import { decompressPalmDoc } from '../../../app/documents/mobi/palmdoc.js';
import { readMobiHeader, readMobiText, textRecordLength, mobiHeaderProblem } from '../../../app/documents/mobi/mobi-format.js';
import { checkMOBIBeforeOpen, mobiBookText } from '../../../app/documents/mobi/mobi-loader.js';

import { pathToFileURL } from 'node:url';

// The shared samples sit next to the project; a worktree elsewhere names them by TAVRO_FIXTURES.
const FIXTURES = process.env.TAVRO_FIXTURES
  ? pathToFileURL(`${process.env.TAVRO_FIXTURES}/`)
  : new URL('../../../../../shared/fixtures/', import.meta.url);
const ascii = (text) => Array.from(text, (c) => c.charCodeAt(0));
const decomp = (bytes) => Array.from(decompressPalmDoc(Uint8Array.from(bytes)));

test('PalmDOC decompression, byte by byte', async (t) => {
  const cases = [
    ['literal bytes 0x09..0x7F', ascii('Hello\tworld'), ascii('Hello\tworld')],
    ['a run of 1..8 raw bytes', [0x03, 0xe9, 0x00, 0x82], [0xe9, 0x00, 0x82]],
    ['a raw run cut by the end of the record', [0x04, 0x41], [0x41]],
    ['a back-reference after "abc" (distance 3, length 3)', [...ascii('abc'), 0x80, 0x18], ascii('abcabc')],
    ['a reference reaching before the start gives spaces', [...ascii('ab'), 0x80, 0x18], ascii('ab ab')],
    ['an overlapping copy repeats what it wrote', [...ascii('a'), 0x80, 0x0d], ascii('aaaaaaaaa')],
    ['0xC0..0xFF: a space and the byte XOR 0x80', [0xc1, 0xe5], ascii(' A e')],
    ['a copied 0x00 stays 0x00, not a space', [0x00, 0x80, 0x0b], [0, 0, 0, 0, 0, 0, 0]],
    ['a lone 0x80 at the end reads its pair as 0: three spaces', [...ascii('x'), 0x80], ascii('x   ')],
  ];
  for (const [label, input, output] of cases) {
    await t.test(label, () => assert.deepEqual(decomp(input), output));
  }
});

// A PalmDB file: header (78 bytes), record table, record 0 with the PalmDOC and MOBI headers,
// then the text records.
function buildMobi({ compression = 1, encoding = 65001, records, extraFlags = 0, encryption = 0, title = 'Built Book', mobi = true }) {
  const r0 = new Uint8Array(mobi ? 0x100 + title.length : 16);
  const dv0 = new DataView(r0.buffer);
  dv0.setUint16(0, compression);
  dv0.setUint32(4, records.reduce((n, r) => n + r.length, 0));
  dv0.setUint16(8, records.length);
  dv0.setUint16(10, 4096);
  dv0.setUint16(12, encryption);
  if (mobi) {
    r0.set(ascii('MOBI'), 16);
    dv0.setUint32(20, 0xe8);
    dv0.setUint32(28, encoding);
    dv0.setUint32(36, 6);
    dv0.setUint32(0x54, 0x100);
    dv0.setUint32(0x58, title.length);
    dv0.setUint16(0xf2, extraFlags);
    r0.set(ascii(title), 0x100);
  }
  const all = [r0, ...records.map((r) => Uint8Array.from(r))];
  const tableEnd = 78 + all.length * 8;
  const size = tableEnd + all.reduce((n, r) => n + r.length, 0);
  const file = new Uint8Array(size);
  const dv = new DataView(file.buffer);
  file.set(ascii('PALMDB-NAME'), 0);
  dv.setUint16(76, all.length);
  let at = tableEnd;
  all.forEach((record, i) => {
    dv.setUint32(78 + i * 8, at);
    file.set(record, at);
    at += record.length;
  });
  return file;
}

const utf8 = (text) => Array.from(new TextEncoder().encode(text));

test('the record table: compressions, encodings, trailing entries', async (t) => {
  await t.test('uncompressed UTF-8 records join before decoding (a character may straddle two)', () => {
    const bytes = utf8('It’s here');
    const file = buildMobi({ records: [bytes.slice(0, 3), bytes.slice(3)] });
    const { header, text } = readMobiText(file);
    assert.equal(text, 'It’s here');
    assert.equal(header.title, 'Built Book');
  });
  await t.test('PalmDOC records, code page 1252: a curly quote stays a curly quote', () => {
    const file = buildMobi({ compression: 2, encoding: 1252, records: [[...ascii('It'), 0x01, 0x92, ...ascii('s'), 0xc1]] });
    assert.equal(readMobiText(file).text, 'It’s A');
  });
  await t.test('trailing entries are cut before decompression', () => {
    // Flags 0b11: one sized entry (3 bytes, its size written as 0x83 last) and the multibyte
    // count (low two bits + 1 bytes) before it.
    const record = [...ascii("Hello"), 0xaa, 0x00, 0x02, 0x7f, 0x7f, 0x83];
    assert.equal(textRecordLength(Uint8Array.from(record), 3), 5);
    const file = buildMobi({ compression: 2, records: [record], extraFlags: 3 });
    assert.equal(readMobiText(file).text, 'Hello');
  });
  await t.test('a PalmDOC file without a MOBI header reads as windows-1252 under its database name', () => {
    const file = buildMobi({ mobi: false, records: [[...ascii('caf'), 0xe9]] });
    const { header, text } = readMobiText(file);
    assert.equal(text, 'café');
    assert.equal(header.title, 'PALMDB-NAME');
  });
});

test('refusals: short, truncated, DRM, HUFF/CDIC', async (t) => {
  const good = buildMobi({ records: [utf8('text')] });
  const cases = [
    ['a file under 78 bytes', good.slice(0, 60), /too short/],
    ['a record table cut short', good.slice(0, 82), /truncated/],
    ['records past the end of the file', good.slice(0, 90), /truncated/],
    ['DRM', buildMobi({ records: [utf8('x')], encryption: 2 }), /^MOBI error: DRM-protected books cannot be opened$/],
    ['Huffman compression', buildMobi({ compression: 17480, records: [utf8('x')] }), /^MOBI error: unsupported compression \(HUFF\/CDIC\)$/],
    ['an unknown compression', buildMobi({ compression: 9, records: [utf8('x')] }), /unsupported compression \(9\)/],
  ];
  for (const [label, bytes, message] of cases) {
    await t.test(label, () => {
      const refusal = checkMOBIBeforeOpen(bytes);
      assert.match(refusal ?? '', message);
      assert.match(refusal, /^MOBI error: /);
      assert.throws(() => readMobiText(bytes));
    });
  }
  assert.equal(checkMOBIBeforeOpen(good), null);
  assert.equal(mobiHeaderProblem(readMobiHeader(good)), null);
});

test('block ends become paragraph breaks', () => {
  const { DOMParser } = new Window();
  const file = buildMobi({ records: [utf8('<html><body><p>The end.</p><p>Next one<br>line</p><mbp:pagebreak/>After</body></html>')] });
  assert.equal(mobiBookText(file, DOMParser).text, 'The end.\n\nNext one\nline\n\nAfter');
});

const samples = [
  ['pride-and-prejudice-pg1342-calibre-mobi6.mobi', 'Pride and Prejudice'],
  ['pride-and-prejudice-pg1342-calibre-kf8.azw3', 'Pride and Prejudice'],
  ['libmobi-sample-cp1252-mobi6-palmdoc.mobi', 'Libmobi test sample'],
];

test('the sample books decode cleanly', { skip: !existsSync(FIXTURES) && 'sample documents not found' }, async (t) => {
  const { DOMParser } = new Window();
  for (const [name, title] of samples) {
    await t.test(name, () => {
      const { title: own, text } = mobiBookText(readFileSync(new URL(`mobi/${name}`, FIXTURES)), DOMParser);
      assert.equal(own, title);
      assert.doesNotMatch(text, /â€|\uFFFD|<p\b|<\/?body/);
      assert.doesNotMatch(text, /[a-z][.!?][A-Z][a-z]/, 'sentences run together across paragraphs');
      if (name.startsWith('pride')) {
        assert.match(text, /It is a truth universally acknowledged/);
        assert.ok(text.split(/\s+/).length > 120000);
      }
    });
  }
});
