// FictionBook: nested sections give every title and paragraph once, in order; the declared
// encoding is honoured; undeclared HTML entities are recovered; a file that is not XML is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { pathToFileURL } from 'node:url';
import { Window } from 'happy-dom';
import { readFb2, resolveUndeclaredEntities, declaresDocumentType, DTD_MESSAGE } from '../../../app/documents/fb2/fb2-format.js';
import { checkFB2BeforeOpen } from '../../../app/documents/fb2/fb2-loader.js';

const FIXTURES = process.env.TAVRO_FIXTURES
  ? pathToFileURL(`${process.env.TAVRO_FIXTURES}/`)
  : new URL('../../../../../shared/fixtures/', import.meta.url);
const { DOMParser } = new Window();
const NS = 'xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"';
const utf8 = (text) => new TextEncoder().encode(text);

const NESTED = `<?xml version="1.0" encoding="UTF-8"?>
<FictionBook ${NS}><description><title-info><book-title> The  Nested Book </book-title></title-info></description>
<body><section><title><p>Part One</p></title>
  <p>First paragraph.</p>
  <section><title><p>Chapter 1</p><p>The Start</p></title><p>Second <emphasis>paragraph</emphasis>.</p>
    <section><title><p>Scene</p></title><poem><stanza><v>A verse line</v></stanza></poem><p> </p></section>
  </section>
  <p>Third paragraph.</p>
</section></body>
<body name="notes"><section id="n1"><title><p>1</p></title><p>A note.</p></section></body>
<binary id="cover.jpg" content-type="image/jpeg">/9j/4AAQSkZJRgABAQ==</binary>
</FictionBook>`;

test('nested sections: each title and paragraph once, in document order; no binary', () => {
  const { title, text } = readFb2(utf8(NESTED), DOMParser);
  assert.equal(title, 'The Nested Book');
  assert.equal(
    text,
    'The Nested Book\n\n\nPart One\n\nFirst paragraph.\n\n\nChapter 1 The Start\n\nSecond paragraph.\n\n\nScene\n\n' +
      'A verse line\n\nThird paragraph.\n\n\n1\n\nA note.',
  );
  assert.doesNotMatch(text, /9j\/4AAQ/);
});

test('the declared encoding is honoured', async (t) => {
  const cases = [
    ['windows-1251', Uint8Array.from([0xcf, 0xf0, 0xe8, 0xe2, 0xe5, 0xf2]), 'Привет'],
    ['koi8-r', Uint8Array.from([0xf0, 0xd2, 0xc9, 0xd7, 0xc5, 0xd4]), 'Привет'],
    ['UTF-8', utf8('Привет'), 'Привет'],
  ];
  for (const [encoding, word, expected] of cases) {
    await t.test(encoding, () => {
      const head = utf8(`<?xml version="1.0" encoding="${encoding}"?><FictionBook ${NS}><body><p>`);
      const tail = utf8('</p></body></FictionBook>');
      const bytes = new Uint8Array([...head, ...word, ...tail]);
      assert.equal(readFb2(bytes, DOMParser).text, expected);
    });
  }
});

test('an undefined entity does not lose the book', () => {
  const xml = `<?xml version="1.0"?><FictionBook ${NS}><body><p>one&nbsp;two &mdash; three &amp; &bogus;</p></body></FictionBook>`;
  assert.equal(readFb2(utf8(xml), DOMParser).text, 'one two — three & &bogus;');
  assert.equal(resolveUndeclaredEntities('&lt;&hellip;', DOMParser), '&lt;&#8230;');
});

test('a file that is not XML is refused before the open book closes', async (t) => {
  const cases = [
    ['plain text', 'just some words, no markup'],
    ['broken markup', `<FictionBook ${NS}><body><p>open</body>`],
    ['a PNG', '\x89PNG\r\n\x1a\n\0\0\0\rIHDR'],
  ];
  for (const [label, content] of cases) {
    await t.test(label, () => {
      const prior = globalThis.DOMParser;
      globalThis.DOMParser = DOMParser;
      try {
        assert.equal(checkFB2BeforeOpen(utf8(content)), 'FB2 error: not a valid FB2 (XML) file');
      } finally {
        globalThis.DOMParser = prior;
      }
    });
  }
});

test('the sample books', { skip: !existsSync(FIXTURES) && 'sample documents not found' }, async (t) => {
  await t.test('Pride and Prejudice with its cover binary', () => {
    const { title, text } = readFb2(readFileSync(new URL('fb2/pride-and-prejudice-pg1342-calibre-cover.fb2', FIXTURES)), DOMParser);
    assert.equal(title, 'Pride and Prejudice');
    assert.match(text, /It is a truth universally acknowledged/);
    assert.doesNotMatch(text, /\/9j\/|[A-Za-z0-9+/]{200}/);
  });
  await t.test('pandoc: five levels deep, notes body', () => {
    const { title, text } = readFb2(readFileSync(new URL('fb2/pandoc-writer-nested-sections-notes.fb2', FIXTURES)), DOMParser);
    assert.equal(title, 'Pandoc Test Suite');
    const levels = ['Headers', 'Level 2 with an embedded link', 'Level 3 with emphasis', 'Level 4', 'Level 5'];
    const at = levels.map((heading) => text.indexOf(`\n${heading}\n`));
    assert.ok(at.every((i, k) => i > 0 && (k === 0 || i > at[k - 1])), `headings in order: ${at}`);
    assert.equal(text.split('\nLevel 4\n').length, 2, 'each title once');
  });
});

test('a file declaring its own DTD is refused unparsed: nested entities, external entities', async (t) => {
  const laughs = ['<!ENTITY l0 "ha">']
    .concat(Array.from({ length: 9 }, (_, i) => `<!ENTITY l${i + 1} "${`&l${i};`.repeat(10)}">`))
    .join('');
  const cases = [
    ['nested entities', `<?xml version="1.0"?><!DOCTYPE FictionBook [${laughs}]><FictionBook ${NS}><body><p>&l9;</p></body></FictionBook>`],
    ['an external entity', `<!DOCTYPE FictionBook [<!ENTITY e SYSTEM "file:///etc/passwd">]><FictionBook ${NS}><body><p>&e;</p></body></FictionBook>`],
    ['after a comment and a BOM', `\uFEFF<?xml version="1.0"?>\n<!-- made by hand -->\n<!doctype FictionBook SYSTEM "http://example.invalid/fb.dtd"><FictionBook ${NS}><body><p>x</p></body></FictionBook>`],
  ];
  let parsed = 0;
  class CountingParser extends DOMParser {
    parseFromString(...args) {
      parsed += 1;
      return super.parseFromString(...args);
    }
  }
  for (const [label, content] of cases) {
    await t.test(label, () => {
      const prior = globalThis.DOMParser;
      globalThis.DOMParser = CountingParser;
      try {
        assert.equal(checkFB2BeforeOpen(utf8(content)), `FB2 error: ${DTD_MESSAGE}`);
      } finally {
        globalThis.DOMParser = prior;
      }
    });
  }
  assert.equal(parsed, 0, 'the XML parser never saw a declared DTD');
  // The word in a paragraph or a comment after the root is only text.
  const later = `<FictionBook ${NS}><body><p>a &lt;!DOCTYPE x&gt; in the text</p></body><!-- <!DOCTYPE y> --></FictionBook>`;
  assert.equal(readFb2(utf8(later), DOMParser).text, 'a <!DOCTYPE x> in the text');
  assert.equal(declaresDocumentType('<?xml version="1.0"?><FictionBook/>'), false);
});
