// Subject labels, author lines, counts, format choice and the metadata of a catalogue book.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parseGbSubjects,
  gbAuthorLine,
  gbAuthorNames,
  formatDownloadCount,
  gbTextUrl,
  gbEpubUrl,
  gbCoverUrl,
  catalogueMeta,
  gbReadingListItem,
} from '../../app/catalogue/gutenberg-rules.js';

test('subject headings map to labels by the first matching rule, each label once', () => {
  const cases = [
    [['Detective and mystery stories', 'Mystery fiction'], ['Crime & Mystery']],
    [['Natural history -- Juvenile literature'], ['Biology 101']],
    [['England -- History -- 19th century'], ['Modern History']],
    [['Science fiction', 'Love stories', 'Adventure stories'], ['Science Fiction', 'Romance', 'Adventure']],
    [['Software -- Hardware'], ['War & Conflict']],
    [['Bible -- Commentaries', 'Political satire', 'Politics -- Essays'], ['Religious Studies', 'Literature & Fiction', 'Political Science']],
    [['Whaling -- Fiction'], ['Whaling']],
    [['A heading that is much too long to be a label -- Part'], []],
    [[], []],
    ['not a list', []],
  ];
  for (const [headings, labels] of cases) assert.deepEqual(parseGbSubjects(headings), labels, JSON.stringify(headings));
});

// One heading per rule, in the rules' order, each also holding phrases of every later rule: the
// first rule in that order wins. "Natural history" is taken by the biology rule just before the
// history rule, so only the rules before it can claim such a heading.
test('each heading takes the label of the first rule in order, natural history just before history', () => {
  const cases = [
    ['Detective stories -- Science fiction -- Satire', 'Crime & Mystery'],
    ['Science fiction -- Love stories -- War', 'Science Fiction'],
    ['Romance -- Historical fiction -- Travel', 'Romance'],
    ['Historical fiction -- Adventure -- Poetry', 'Historical Fiction'],
    ['Adventure stories -- Natural history', 'Adventure'],
    ['Philosophy of natural history', 'Philosophy 101'],
    ['Political economy -- History', 'Economics 101'],
    ['Psychiatry -- Natural history -- History', 'Psychology 101'],
    ['Natural history -- Juvenile literature', 'Biology 101'],
    ['Natural History of Selborne -- Ethics', 'Biology 101'],
    ['England -- History -- Biology', 'Modern History'],
    ['Biology -- Physics', 'Biology 101'],
    ['Astronomy -- Mathematics', 'Physics 101'],
    ['Mathematics -- Ethics', 'Mathematics'],
    ['Moral philosophy', 'Philosophy 101'],
    ['Ethics -- Politics', 'Ethics & Morality'],
    ['Political science -- Sociology', 'Political Science'],
    ['Sociology -- Poetry', 'Sociology'],
    ['Poetry -- Bible', 'Poetry & Verse'],
    ['Christianity -- Travel', 'Religious Studies'],
    ['Travel -- Juvenile fiction', 'Geography'],
    ["Children's stories -- War", "Children's"],
    ['World War, 1914-1918 -- Satire', 'War & Conflict'],
    ['Satire', 'Literature & Fiction'],
  ];
  for (const [heading, label] of cases) assert.deepEqual(parseGbSubjects([heading]), [label], heading);
});

test('authors are written given name first, with the first author’s life dates', () => {
  const book = (authors) => ({ authors });
  assert.equal(gbAuthorLine(book([{ name: 'Austen, Jane', birth_year: 1775, death_year: null }])), 'Jane Austen (1775–)');
  assert.equal(gbAuthorLine(book([{ name: 'Austen, Jane', birth_year: 1775, death_year: 1817 }, { name: 'Doe, John' }])), 'Jane Austen, John Doe (1775–1817)');
  assert.equal(gbAuthorLine(book([{ name: 'Dumas, Alexandre, 1802-1870' }])), 'Dumas, Alexandre, 1802-1870');
  assert.equal(gbAuthorLine(book([{ name: 'Homer' }])), 'Homer');
  assert.equal(gbAuthorNames(book([])), '');
});

test('download counts: thousands as k above 1,000, nothing for none', () => {
  const cases = [[84213, '84k'], [1000, '1000'], [1501, '2k'], [999, '999'], [0, ''], [undefined, '']];
  for (const [count, text] of cases) assert.equal(formatDownloadCount(count), text);
});

test('plain text prefers UTF-8, then US-ASCII, then the first other plain-text entry', () => {
  const url = (name) => `https://www.gutenberg.org/${name}`;
  assert.equal(gbTextUrl({ formats: { 'text/plain; charset=us-ascii': url('a'), 'text/plain; charset=utf-8': url('u') } }), url('u'));
  assert.equal(gbTextUrl({ formats: { 'text/html': url('h'), 'text/plain; charset=iso-8859-1': url('l'), 'text/plain': url('p') } }), url('l'));
  assert.equal(gbTextUrl({ formats: { 'text/plain; charset=utf-8': 'javascript:alert(1)' } }), '');
  assert.equal(gbEpubUrl({ formats: {} }), '');
  assert.equal(gbCoverUrl({ formats: { 'image/png': url('c.png') } }), url('c.png'));
});

const PRIDE = {
  id: 1342,
  title: 'Pride and Prejudice',
  authors: [{ name: 'Austen, Jane', birth_year: 1775, death_year: 1817 }],
  subjects: ['Courtship -- Fiction', 'England -- Fiction', 'Love stories', 'Sisters -- Fiction', 'Social classes -- Fiction', 'Young women -- Fiction'],
  formats: {
    'application/epub+zip': 'https://www.gutenberg.org/ebooks/1342.epub3.images',
    'image/jpeg': 'https://www.gutenberg.org/cache/epub/1342/pg1342.cover.medium.jpg',
    'text/plain; charset=us-ascii': 'https://www.gutenberg.org/ebooks/1342.txt.utf-8',
  },
  download_count: 84213,
};

test('the metadata a download carries: given name first, number, up to 5 labels, JPEG cover only', () => {
  assert.deepEqual(catalogueMeta(PRIDE), {
    title: 'Pride and Prejudice',
    author: 'Jane Austen',
    gutId: 1342,
    subjects: ['Romance'],
    cover: 'https://www.gutenberg.org/cache/epub/1342/pg1342.cover.medium.jpg',
  });
  const many = { subjects: ['Poetry', 'War', 'Travel', 'Satire', 'Ethics', 'Sociology'], formats: { 'image/png': 'https://x/c.png' } };
  assert.deepEqual(catalogueMeta(many).subjects, ['Poetry & Verse', 'War & Conflict', 'Geography', 'Literature & Fiction', 'Ethics & Morality']);
  assert.equal(catalogueMeta(many).cover, '');
  assert.equal(catalogueMeta(many).gutId, 0);
});

test('the card’s reading-list item', () => {
  assert.deepEqual(gbReadingListItem(PRIDE), {
    source: 'gutenberg',
    id: 'gb-1342',
    title: 'Pride and Prejudice',
    authors: ['Austen, Jane'],
    year: 1775,
    venue: '',
    url: PRIDE.formats['application/epub+zip'],
    epubUrl: PRIDE.formats['application/epub+zip'],
    cover: PRIDE.formats['image/jpeg'],
  });
  assert.equal(gbReadingListItem({ title: 'x' }).id, undefined);
});
