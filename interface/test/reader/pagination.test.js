import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { Window } from 'happy-dom';
import {
  TXT_WORDS_PER_PAGE,
  paginatePlainText,
  paginateMarkup,
  topLevelElementMarkup,
  buildTextPages,
  paginateTxt,
} from '../../app/reader/pagination.js';

const window = new Window();
after(() => window.close());
const { DOMParser } = window;

const words = (n, sep = ' ') => Array.from({ length: n }, (_, i) => `w${i + 1}`).join(sep);
const wordCount = (page) => (page.text.match(/\S+/g) ?? []).length;

test('plain pages hold 600 words and keep the source whitespace', async (t) => {
  await t.test('exactly 600 words give one page', () => {
    const pages = paginatePlainText(words(600));
    assert.equal(pages.length, 1);
    assert.deepEqual(pages[0], { type: 'txt', html: null, text: words(600) });
  });

  await t.test('601 words give two pages, the second holding the last word', () => {
    const pages = paginatePlainText(words(601));
    assert.equal(pages.length, 2);
    assert.equal(wordCount(pages[0]), TXT_WORDS_PER_PAGE);
    assert.equal(pages[1].text, ' w601', 'the whitespace after the 600th word begins the next page');
  });

  await t.test('pages joined back give the source exactly, line breaks and odd spaces included', () => {
    const source = `  Opening\r\n\r\n${words(700, ' \t')}\n\n\u00a0tail\u2028end  `;
    const pages = paginatePlainText(source);
    assert.equal(pages.map((p) => p.text).join(''), source);
    assert.deepEqual(pages.map(wordCount), [600, 103]);
  });

  await t.test('a no-break space separates words', () => {
    assert.equal(wordCount(paginatePlainText(`a\u00a0b`)[0]), 2);
    assert.equal(paginatePlainText(words(601, '\u00a0')).length, 2);
  });

  await t.test('a remainder of whitespace only is dropped', () => {
    const pages = paginatePlainText(`${words(600)}\n\n   \n`);
    assert.equal(pages.length, 1);
    assert.equal(pages[0].text, words(600));
  });

  await t.test('empty or blank text gives one page holding it whole', () => {
    for (const source of ['', '   \n\n ']) {
      assert.deepEqual(paginatePlainText(source), [{ type: 'txt', html: null, text: source }]);
    }
  });
});

test('markup pages hold 8 top-level elements', async (t) => {
  const elements = (n) => Array.from({ length: n }, (_, i) => `<p>p${i + 1}</p>`);

  await t.test('17 elements give pages of 8, 8 and 1', () => {
    const html = elements(17).join('');
    const pages = buildTextPages('ignored', html, DOMParser);
    assert.deepEqual(
      pages.map((p) => p.type),
      ['html', 'html', 'html'],
    );
    assert.equal(pages[0].html, elements(8).join(''));
    assert.equal(pages[2].html, '<p>p17</p>');
  });

  await t.test('headings, lists and tables count as one element each, whatever their length', () => {
    const html = '<h1>T</h1><ul><li>a</li><li>b</li></ul><table><tbody><tr><td>x</td></tr></tbody></table>text between<p>last</p>';
    const parts = topLevelElementMarkup(html, DOMParser);
    assert.equal(parts.length, 4);
    assert.ok(!parts.join('').includes('text between'), 'bare text between elements is not carried');
  });

  await t.test('markup without elements gives one page holding all of it', () => {
    assert.deepEqual(buildTextPages('', 'just text', DOMParser), [{ type: 'html', html: 'just text' }]);
    assert.deepEqual(paginateMarkup([], ''), [{ type: 'html', html: '' }]);
  });

  await t.test('exactly 8 elements give one page', () => {
    assert.equal(paginateMarkup(elements(8), '').length, 1);
  });
});

test('paginateTxt fills the reader state and starts at page 1', () => {
  const target = { txtPages: [], totalPages: 0, currentPage: 7 };
  const pages = paginateTxt(words(1300), null, target, DOMParser);
  assert.equal(target.txtPages, pages);
  assert.equal(target.totalPages, 3);
  assert.equal(target.currentPage, 1);
  paginateTxt('raw', '<p>a</p><p>b</p>', target, DOMParser);
  assert.equal(target.totalPages, 1, 'with markup the markup decides, not the text');
  assert.equal(target.txtPages[0].type, 'html');
});

test('the one-scan cut gives the pages of matching \\S+ runs, on the sample novels and odd white space', async () => {
  const { existsSync, readFileSync, readdirSync } = await import('node:fs');
  const { fileURLToPath } = await import('node:url');
  // The cut as a pattern match makes it: a page closes right after its 600th \S+ run.
  const byPattern = (source) => {
    const pages = [];
    let start = 0;
    let n = 0;
    for (const word of source.matchAll(/\S+/g)) {
      if (++n === TXT_WORDS_PER_PAGE) {
        const end = word.index + word[0].length;
        pages.push({ type: 'txt', html: null, text: source.slice(start, end) });
        start = end;
        n = 0;
      }
    }
    if (/\S/.test(source.slice(start))) pages.push({ type: 'txt', html: null, text: source.slice(start) });
    return pages.length ? pages : [{ type: 'txt', html: null, text: source }];
  };
  const dir = fileURLToPath(new URL('../../../../shared/fixtures/txt/', import.meta.url));
  const novels = existsSync(dir) ? readdirSync(dir).filter((n) => n.endsWith('.txt')).map((n) => readFileSync(dir + n, 'utf8')) : [];
  const odd = [
    `${words(599)}\u3000w\u2003${words(5, '\u205f')}`,
    `${words(600, '\u180e')} x`, // not white space for \s
    `\ufeff${words(1201, '\u2029')}\u00a0`,
    `${'\ud83d\ude00 '.repeat(1300)}`,
    `a\u200bb ${words(600, '\u000b')}`,
  ];
  for (const source of [...novels, ...odd]) assert.deepEqual(paginatePlainText(source), byPattern(source));
});

test('the sliced cut gives the same pages, gives the thread back, and stops when superseded', async () => {
  const { paginatePlainTextInSlices, rememberPlainPages } = await import('../../app/reader/pagination.js');
  const source = `${words(20000, ' \n')}\u00a0${words(599)}`;
  let clock = 0;
  let yields = 0;
  const sliced = await paginatePlainTextInSlices(source, { yieldFn: async () => void yields++, sliceMs: 1, now: () => (clock += 1) });
  assert.deepEqual(sliced, paginatePlainText(source));
  assert.ok(yields > 0);
  for (const edge of ['', '  ', words(600), `${words(1200)} `]) {
    assert.deepEqual(await paginatePlainTextInSlices(edge, { yieldFn: async () => {}, sliceMs: 0 }), paginatePlainText(edge), JSON.stringify(edge.slice(-9)));
  }
  let current = true;
  const stopped = paginatePlainTextInSlices(source, { yieldFn: async () => void (current = false), sliceMs: 0, isCurrent: () => current });
  assert.equal(await stopped, null);

  // Pages cut ahead are used once, for exactly their text.
  const target = { txtPages: [], totalPages: 0, currentPage: 1 };
  rememberPlainPages(source, sliced);
  assert.equal(paginateTxt(source, null, target), sliced);
  assert.notEqual(paginateTxt(source, null, target), sliced, 'used once');
  rememberPlainPages('other', sliced);
  assert.deepEqual(paginateTxt(words(3), null, target).length, 1);
});
