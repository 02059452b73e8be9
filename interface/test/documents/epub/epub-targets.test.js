// Contents entries and links of an EPUB lead to spine items by the archive's own names: escaped and
// relative addresses resolve as the manifest's items do; one that names no item leads nowhere.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spineTarget, rendererAddress, navigationPath } from '../../../app/documents/epub/epub-targets.js';

const items = [
  { href: '1322/@public@vhost@g@book.htm_split_000.html', url: '/OEBPS/1322/@public@vhost@g@book.htm_split_000.html' },
  { href: 'text/chapter%202.xhtml', url: '/OEBPS/text/chapter%202.xhtml' },
  { href: 'text/end.xhtml', url: '/OEBPS/text/end.xhtml' },
];

test('escaped, relative and fragment-only addresses find their spine item', () => {
  const cases = [
    ['1322/%40public%40vhost%40g%40book.htm_split_000.html', 'OEBPS/toc.ncx', { index: 0, fragment: '' }],
    ['1322/@public@vhost@g@book.htm_split_000.html#p%201', 'OEBPS/toc.ncx', { index: 0, fragment: 'p 1' }],
    ['../text/chapter 2.xhtml', 'OEBPS/nav/nav.xhtml', { index: 1, fragment: '' }],
    ['chapter%202.xhtml#a', 'OEBPS/text/end.xhtml', { index: 1, fragment: 'a' }],
    ['#note-3', 'OEBPS/text/end.xhtml', { index: 2, fragment: 'note-3' }],
    ['/OEBPS/text/end.xhtml?x=1', 'OEBPS/toc.ncx', { index: 2, fragment: '' }],
  ];
  for (const [ref, from, expected] of cases) assert.deepEqual(spineTarget(items, ref, from), expected, ref);
});

test('an address that names no spine item, or lies outside the book, leads nowhere', () => {
  for (const ref of ['1322/%40public%40missing.html', 'https://example.org/a.html', '', 'mailto:a@b.c', 'text/END.xhtml']) {
    assert.equal(spineTarget(items, ref, 'OEBPS/toc.ncx'), null, ref);
  }
});

test('the renderer is given the item\'s own href, with the fragment', () => {
  assert.equal(rendererAddress(items, { index: 0, fragment: 'p 1' }), '1322/@public@vhost@g@book.htm_split_000.html#p 1');
  assert.equal(rendererAddress(items, { index: 2, fragment: '' }), 'text/end.xhtml');
  assert.equal(rendererAddress(items, { index: 9, fragment: '' }), null);
});

test('the navigation document is found beside the package', () => {
  const book = { packaging: { ncxPath: 'toc.ncx' }, resolve: (path) => `/OEBPS/${path}` };
  assert.equal(navigationPath(book), 'OEBPS/toc.ncx');
  assert.equal(navigationPath({ packaging: {} }), '');
});
