// HTML and Markdown books in the page: the declared charset is honoured, nothing executable or
// fetched from elsewhere survives the sanitiser, ids cannot shadow window names, and the reading
// text has its paragraphs apart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Window } from 'happy-dom';
import { marked } from 'marked';
import { sanitizeBookFragment, addHeadingAnchors, headingSlug, looksBinary } from '../../../app/documents/markup/book-markup.js';
import { detectMarkupEncoding, decodeMarkupBytes } from '../../../app/documents/text/markup-encoding.js';
import { markupText, htmlToText } from '../../../app/documents/text/markup-text.js';
import { stripMarkdown } from '../../../app/documents/markup/markdown-strip.js';

const window = new Window({ url: 'http://localhost/' });
// happy-dom's parser trips DOMPurify up, so the real sanitiser is tested in the program (the
// end-to-end tests); this stand-in parses as DOMPurify does and prefixes ids as it is told to.
const purifier = {
  sanitize(html, options) {
    assert.equal(options.RETURN_DOM_FRAGMENT, true);
    assert.equal(options.SANITIZE_NAMED_PROPS, true);
    const template = window.document.createElement('template');
    template.innerHTML = html;
    for (const el of template.content.querySelectorAll('[id], a[name]')) {
      for (const attr of ['id', 'name']) if (el.hasAttribute(attr)) el.setAttribute(attr, `user-content-${el.getAttribute(attr)}`);
    }
    return template.content;
  },
};
const asHtml = (fragment) => {
  const box = window.document.createElement('div');
  box.append(fragment);
  return box.innerHTML;
};

test('declared encodings', async (t) => {
  const latin = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const cases = [
    ['meta charset', latin('<html><head><meta charset="windows-1251"></head><body>\xcf\xf0\xe8</body>'), 'windows-1251', 'При'],
    ['http-equiv content type', latin('<meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-2">\xb1'), 'iso-8859-2', 'ą'],
    ['XML declaration', latin('<?xml version="1.0" encoding="iso-8859-1"?><p>caf\xe9</p>'), 'windows-1252', 'café'],
    ['undeclared UTF-8 with a mark', Uint8Array.from([0xef, 0xbb, 0xbf, 0xe2, 0x80, 0x99]), 'utf-8', '’'],
    ['undeclared, not UTF-8', latin('it\x92s'), 'windows-1252', 'it’s'],
    ['a mark wins over the declaration', Uint8Array.from([0xef, 0xbb, 0xbf, ...latin('<meta charset="koi8-r">')]), 'utf-8', ''],
  ];
  for (const [label, bytes, encoding, fragment] of cases) {
    await t.test(label, () => {
      assert.equal(detectMarkupEncoding(bytes), encoding);
      assert.ok(decodeMarkupBytes(bytes).includes(fragment));
      assert.ok(!decodeMarkupBytes(bytes).startsWith('\ufeff'));
    });
  }
});

test('nothing fetched from elsewhere is kept; inline images and alt texts are', () => {
  const html = `<p>Text</p><img src="https://example.com/badge.svg" alt="build passing"><img src="x.png">
    <img src="data:image/png;base64,iVBORw0KGgo=" alt="inline"><video><source src="https://example.com/v.mp4"></video>`;
  const out = asHtml(sanitizeBookFragment(html, purifier));
  assert.doesNotMatch(out, /example\.com|x\.png/);
  assert.match(out, /<span class="book-img-alt">\[build passing\]<\/span>/);
  assert.match(out, /src="data:image\/png/);
  assert.equal(sanitizeBookFragment('<p>x</p>', { sanitize: (s) => s, isSupported: false }), null);
});

test('Markdown headings get their GitHub anchors', () => {
  const fragment = sanitizeBookFragment(marked.parse('# Index\n\n## Animals & Pets\n\n## Animals & Pets\n\n### Über-cool_1'), purifier);
  addHeadingAnchors(fragment);
  assert.deepEqual(Array.from(fragment.querySelectorAll('h1, h2, h3'), (h) => h.id), [
    'user-content-index', 'user-content-animals--pets', 'user-content-animals--pets-1', 'user-content-über-cool_1',
  ]);
  assert.equal(headingSlug(' A  B '), 'a--b');
});

test('the reading text keeps paragraphs apart and leaves scripts out', () => {
  const { DOMParser } = window;
  assert.equal(
    htmlToText('<h1>Title</h1><p>The end.</p><p>Next <b>one</b><br>line</p><script>var x</script><ul><li>a</li><li>b</li></ul><pre>  x\n  y</pre>', DOMParser),
    'Title\n\nThe end.\n\nNext one\nline\n\na\n\nb\n\nx\ny',
  );
  const fragment = sanitizeBookFragment('<p>one</p><p>two</p>', purifier);
  assert.equal(markupText(fragment), 'one\n\ntwo');
});

test('Markdown without the converter loses its marks, keeps its words', () => {
  assert.equal(
    stripMarkdown('## Heading\n**bold** and *it* and `code` and [link](http://x)\n- item\n> quote'),
    'Heading\nbold and it and code and link\nitem\nquote',
  );
});

test('binary files are not text', () => {
  assert.equal(looksBinary(Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0, 0, 0, 13])), true);
  assert.equal(looksBinary(new TextEncoder().encode('# A *normal* file')), false);
  assert.equal(looksBinary(Uint8Array.from([0xff, 0xfe, 0x41, 0x00])), false);
});
