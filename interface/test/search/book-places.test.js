import test from 'node:test';
import assert from 'node:assert/strict';
import { comparable, pageHoldingSnippet, pageOfPlace, partOfOffset, plainPageStarts, snippetAround } from '../../app/search/book-places.js';
import { entityMentions } from '../../app/search/entity-page.js';
import { buildConcordance } from '../../app/search/concordance.js';

const plain = (text) => ({ type: 'txt', html: null, text });
const markup = (html) => ({ type: 'html', html });

test('a place is on the page whose own text holds it, whatever its share of the whole text', () => {
  // Ten pages, the first nine short: a place near the end is on page 10, not on page 9 or 10 by
  // proportion of the length.
  const pdfText = `${'short page\n'.repeat(9)}${'a long last page '.repeat(200)}\n`;
  const pdfPageOffsets = Array.from({ length: 10 }, (_, i) => i * 11);
  const pdf = { fileType: 'pdf', fullText: pdfText, totalPages: 10, pdfPageOffsets };
  assert.equal(pageOfPlace(5, 6, pdf), 1);
  assert.equal(pageOfPlace(99, 100, pdf), 10);
  assert.equal(pageOfPlace(30, 31, pdf), 3);

  const sections = ['first section text', 'second', 'third section, long '.repeat(50)];
  const epubText = sections.join('\n\n');
  const starts = [{ start: 0, index: 1 }, { start: 20, index: 2 }, { start: 28, index: 4 }];
  const epub = { fileType: 'epub', fullText: epubText, totalPages: 6, _sectionStarts: { text: epubText, starts } };
  assert.equal(pageOfPlace(3, 3, epub), 2, 'spine position 1 is page 2');
  assert.equal(pageOfPlace(22, 22, epub), 3);
  assert.equal(pageOfPlace(epubText.length - 1, epubText.length, epub), 5);
  // Starts that belong to another text are not used: the estimate by proportion stands.
  const stale = { ...epub, _sectionStarts: { text: 'another book', starts } };
  assert.equal(pageOfPlace(3, 3, stale), 1);

  const pages = ['one two three ', 'four five ', 'six seven eight nine ten '];
  const txtText = pages.join('');
  const txt = { fileType: 'txt', fullText: txtText, totalPages: 3, txtPages: pages.map(plain) };
  assert.equal(pageOfPlace(txtText.indexOf('five'), txtText.indexOf('five') + 4, txt), 2);
  assert.equal(pageOfPlace(txtText.indexOf('ten'), txtText.indexOf('ten') + 3, txt), 3);
  assert.equal(pageOfPlace(0, 3, txt), 1);

  // Markup pages are not slices of the text: the page holding the words around the place.
  const docxText = 'Opening words here.\n\nThe middle part.\n\nElizabeth spoke at the end.';
  const docx = {
    fileType: 'docx',
    fullText: docxText,
    totalPages: 3,
    txtPages: [markup('<p>Opening words here.</p>'), markup('<p>The <em>middle</em> part.</p>'), markup('<p>Elizabeth spoke at the end.</p>')],
  };
  assert.equal(pageOfPlace(docxText.indexOf('middle'), docxText.indexOf('middle') + 6, docx), 2);
  assert.equal(pageOfPlace(docxText.indexOf('Elizabeth'), docxText.indexOf('Elizabeth') + 9, docx), 3);

  // Without anything of the book's own, the proportional estimate; without pages, none.
  assert.equal(pageOfPlace(50, 51, { fileType: 'cbz', fullText: 'x'.repeat(100), totalPages: 10 }), 5);
  assert.equal(pageOfPlace(50, 51, { fileType: 'html', fullText: 'x'.repeat(100), totalPages: 0 }), null);
});

test('the helpers: parts by offset, plain page starts, comparable text, the nearest holding page', () => {
  const starts = [{ start: 0 }, { start: 10 }, { start: 10 }, { start: 30 }];
  assert.deepEqual([0, 9, 10, 29, 30, 99].map((pos) => partOfOffset(pos, starts)), [0, 0, 2, 2, 3, 3]);
  assert.deepEqual(plainPageStarts([plain('ab '), plain('cd')], 'ab cd'), [{ start: 0 }, { start: 3 }]);
  assert.equal(plainPageStarts([plain('ab '), plain('xx')], 'ab cd'), null, 'pages that are not the text');
  assert.equal(plainPageStarts([markup('<p>ab</p>')], 'ab'), null);
  assert.equal(comparable('<p>Tom &amp; <b>J</b>erry&#8217;s</p>\n'), 'tom&jerry\u2019s');
  const pages = ['<p>x said Elizabeth</p>', '<p>nothing</p>', '<p>x said Elizabeth</p>', '<p>more</p>'].map(markup);
  assert.equal(pageHoldingSnippet('said Elizabeth', pages, 4), 3, 'the holding page nearest the estimate');
  assert.equal(pageHoldingSnippet('said Elizabeth', pages, 1), 1);
  assert.equal(pageHoldingSnippet('absent words', pages, 2), null);
  const text = 'first line\nthe second line holds the place here and more words\nthird';
  const at = text.indexOf('place');
  const snippet = snippetAround(text, at, at + 5);
  assert.ok(snippet.includes('place') && !snippet.includes('\n'), snippet);
});

test('entity mentions and concordance entries carry the place of their own word', () => {
  const text = 'Elizabeth walked. Jane and Elizabeth talked. Later, she said Elizabeth was right.';
  const mentions = entityMentions(text, 'Elizabeth', 0, (at, end) => `${at}-${end}`);
  assert.deepEqual(
    mentions.map(({ at, end, page }) => [text.slice(at, end), page]),
    [['Elizabeth', '0-9'], ['Elizabeth', '27-36'], ['Elizabeth', '61-70']],
  );
  const { matches } = buildConcordance(text, 'talked');
  assert.deepEqual(matches.map(({ at, end }) => text.slice(at, end)), ['talked']);
});
