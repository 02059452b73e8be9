import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  escapePageText,
  plainPageBody,
  pageStyleSheet,
  pageContainerStyle,
  readPageColours,
  pageFooterState,
  PAGE_COLOUR_PROPERTIES,
} from '../../app/reader/text-page-markup.js';

test('a plain page becomes paragraphs and line breaks, with its markup characters shown literally', async (t) => {
  const cases = [
    ['two paragraphs', 'One line\nnext line\n\nSecond', '<p>One line<br>next line</p><p>Second</p>'],
    ['three or more line feeds are one break', 'a\n\n\n\nb', '<p>a</p><p>b</p>'],
    ['CR LF keeps every line in one paragraph', 'a\r\n\r\nb\r\nc', '<p>a\r<br>\r<br>b\r<br>c</p>'],
    ['a page that starts at a paragraph break', '\n\nText', '<p></p><p>Text</p>'],
    ['markup in the text stays text', 'x <b>bold</b> & y', '<p>x &lt;b&gt;bold&lt;/b&gt; &amp; y</p>'],
    ['quotes need no escaping in element content', '"q" \'s\'', '<p>"q" \'s\'</p>'],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => assert.equal(plainPageBody(text), expected));
  }
  assert.equal(escapePageText(null), '');
});

test('the footer knows its label and which buttons cannot move', async (t) => {
  const cases = [
    [1, 40, { label: 'Page 1 of 40', previousDisabled: true, nextDisabled: false }],
    [20, 40, { label: 'Page 20 of 40', previousDisabled: false, nextDisabled: false }],
    [40, 40, { label: 'Page 40 of 40', previousDisabled: false, nextDisabled: true }],
    [1, 1, { label: 'Page 1 of 1', previousDisabled: true, nextDisabled: true }],
  ];
  for (const [n, total, expected] of cases) {
    await t.test(`page ${n} of ${total}`, () => assert.deepEqual(pageFooterState(n, total), expected));
  }
});

test('the page takes the theme colours and typography it is drawn with', () => {
  const values = { '--ink': ' #111 ', '--paper': '#fff', '--ink2': '#222', '--ink4': '#444', '--paper3': '#ccc', '--paper2': '#eee', '--gold': '#b80' };
  const colours = readPageColours({ getPropertyValue: (name) => values[name] });
  assert.deepEqual(Object.keys(colours), PAGE_COLOUR_PROPERTIES.map((p) => p.slice(2)));
  assert.equal(colours.ink, '#111');

  const css = pageStyleSheet(colours);
  for (const rule of css.split('\n')) assert.match(rule, /^#txt-viewer /, `every rule is limited to the viewer: ${rule}`);
  assert.match(css, /blockquote\{border-left:3px solid #b80/);
  assert.match(css, /\.txt-pg-btn:hover\{background:#eee\}/);

  const style = pageContainerStyle({ maxWidth: 720, fontFamily: 'Lora', fontSize: 19, lineHeight: 1.8 }, colours);
  assert.match(style, /max-width:720px/);
  assert.match(style, /padding:40px 40px 80px/);
  assert.match(style, /box-sizing:border-box/);
  assert.match(style, /font-family:'Lora', Georgia, serif/);
  assert.match(style, /font-size:19px/);
  assert.match(style, /line-height:1.8/);
  assert.match(style, /color:#111;background:#fff/);
  // A family name cannot break out of its quotes: only name characters are kept.
  assert.match(pageContainerStyle({ fontFamily: "x';color:red" }, colours), /font-family:'xcolorred', Georgia/);
  assert.doesNotMatch(pageContainerStyle({ fontFamily: 'x\n}body{color:red' }, colours), /[\n{}]/);
});
