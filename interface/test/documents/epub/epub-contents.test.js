// EPUB contents, page numbers and text: the label map, the spine index of a location, the text and
// chapters with their length rules and title fallbacks, the contents list and the failure message.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { installPage, removePage } from '../../shell/support/page.js';
import {
  withTimeout,
  tocLabelMap,
  resolveEpubToc,
  spineIndexForHref,
  extractEpubText,
  buildEpubTOC,
} from '../../../app/documents/epub/epub-contents.js';
import { epubFailureMessage, EPUB_TIMEOUT_MESSAGE } from '../../../app/documents/epub/epub-loader.js';

let page;
beforeEach(() => {
  page = installPage();
});
afterEach(() => removePage());

const words = (n) => 'word '.repeat(Math.ceil(n / 5)).slice(0, n);

test('withTimeout settles as the promise, or rejects with "Timeout: " and the label', async () => {
  assert.equal(await withTimeout(Promise.resolve(7), 50, 'x'), 7);
  await assert.rejects(withTimeout(Promise.reject(new Error('own')), 50, 'x'), /own/);
  await assert.rejects(withTimeout(new Promise(() => {}), 10, 'metadata'), { message: 'Timeout: metadata' });
});

test('the label map covers the whole tree, without fragments or leading slashes', () => {
  const toc = [
    { href: '/Text/ch1.xhtml#start', label: '  One  ', subitems: [{ href: 'Text/ch1b.xhtml', label: 'One b' }] },
    { href: 'ch2.xhtml', title: 'Two', children: [{ href: 'ch2a.xhtml#x', label: 'Two a' }] },
    { href: 'nolabel.xhtml', label: '   ' },
    { label: 'No href' },
  ];
  assert.deepEqual(tocLabelMap(toc), {
    'Text/ch1.xhtml': 'One',
    'Text/ch1b.xhtml': 'One b',
    'ch2.xhtml': 'Two',
    'ch2a.xhtml': 'Two a',
  });
});

test('contents come from the loaded navigation, else by loading it, else nothing', async () => {
  const toc = [{ href: 'a.xhtml', label: 'A' }];
  assert.equal(await resolveEpubToc({ navigation: { toc } }), toc);
  assert.equal(await resolveEpubToc({ loaded: { navigation: Promise.resolve({ toc }) } }), toc);
  const loading = { loaded: { navigation: Promise.reject(new Error('no nav')) }, loadNavigation: async () => ({ toc }) };
  assert.equal(await resolveEpubToc(loading), toc);
  const nothing = { loaded: { navigation: Promise.reject(new Error('no')) }, loadNavigation: async () => { throw new Error('no'); } };
  assert.deepEqual(await resolveEpubToc(nothing), []);
});

test('a location’s page is its spine index, also by folder suffix', () => {
  const spine = Array.from({ length: 12 }, (_, i) => ({ href: `OEBPS/Text/ch${i + 1}.xhtml` }));
  const table = [
    ['OEBPS/Text/ch5.xhtml', 4],
    ['OEBPS/Text/ch5.xhtml#p3', 4],
    ['Text/ch12.xhtml', 11],
    ['ch1.xhtml', 0],
    ['missing.xhtml', -1],
    ['', -1],
  ];
  for (const [href, index] of table) assert.equal(spineIndexForHref(spine, href), index, href);
  assert.equal(spineIndexForHref([{ href: 'ch3.xhtml' }], '/book/OEBPS/ch3.xhtml'), 0);
});

// A book whose spine items load into elements, one per text (null: the item fails to load).
function fakeBook(texts, { zip = null } = {}) {
  const items = texts.map((text, i) => ({
    href: `Text/part_${i + 1}.xhtml`,
    idref: i === 2 ? 'the_third_part' : '',
    unloaded: false,
    load() {
      if (text === null) return Promise.reject(new Error('broken'));
      return Promise.resolve(new page.window.DOMParser().parseFromString(`<body><p>${text}</p></body>`, 'text/html').body);
    },
    unload() {
      this.unloaded = true;
    },
  }));
  return { spine: { spineItems: items }, load: () => Promise.resolve(), archive: zip ? { zip } : undefined };
}

test('text and chapters: length rules, title fallbacks, failing items skipped', async () => {
  const book = fakeBook([words(60), words(90), words(300), null, words(250), words(400)]);
  const labels = { 'Text/part_5.xhtml': 'Labelled by href' };
  const { fullText, chapterTexts } = await extractEpubText(book, { labels });
  // 60 characters add nothing; 90 add to the text but make no chapter.
  assert.equal(fullText.split('\n\n').length, 4);
  assert.ok(fullText.startsWith(words(90).trim()));
  assert.deepEqual(
    chapterTexts.map((c) => [c.title, c.href]),
    [
      ['The Third Part', 'Text/part_3.xhtml'],
      ['Labelled by href', 'Text/part_5.xhtml'],
      // No label, no idref: the cleaned file name (its trailing number word dropped).
      ['Part', 'Text/part_6.xhtml'],
    ],
  );
  assert.ok(book.spine.spineItems.every((item) => item.unloaded));
});

test('each section with text is told by where its text starts and its spine position', async () => {
  const texts = [words(60), words(90), words(300), null, words(250), words(400)];
  const { fullText, sectionStarts } = await extractEpubText(fakeBook(texts));
  assert.deepEqual(sectionStarts.map(({ index }) => index), [1, 2, 4, 5]);
  for (const { start, index } of sectionStarts) assert.ok(fullText.startsWith(texts[index].trim(), start), `spine position ${index}`);
});

test('when the renderer loads nothing, the text is read from the archive itself', async () => {
  const zip = new JSZip();
  zip.file('OEBPS/my chapter.xhtml', `<html><body><p>${words(200)}</p></body></html>`);
  const book = fakeBook([null]);
  book.spine.spineItems[0].url = '/OEBPS/my%20chapter.xhtml';
  book.archive = { zip };
  const { fullText, chapterTexts } = await extractEpubText(book, {
    labels: { 'my chapter': 'From the label map' },
    DOMParserClass: page.window.DOMParser,
  });
  assert.equal(fullText, words(200).trim());
  assert.deepEqual(chapterTexts.map((c) => [c.title, c.href]), [['From the label map', undefined]]);
});

test('the contents list: levels, hrefs, clicks and the empty notice', () => {
  const { document } = page;
  document.body.innerHTML = '<div id="toc-list"></div>';
  const shown = [];
  const toc = [
    { href: 'a.xhtml', label: 'A', subitems: [{ href: 'a.xhtml#b', label: 'B', children: [{ label: '' }] }] },
    { title: 'Title only' },
  ];
  buildEpubTOC(toc, (href) => shown.push(href));
  const entries = [...document.querySelectorAll('.toc-item')];
  assert.deepEqual(
    entries.map((e) => [e.className, e.textContent, e.dataset.href ?? null]),
    [
      ['toc-item', 'A', 'a.xhtml'],
      ['toc-item lvl2', 'B', 'a.xhtml#b'],
      ['toc-item lvl3', '—', null],
      ['toc-item', 'Title only', null],
    ],
  );
  entries[0].click();
  entries[1].click();
  assert.deepEqual(shown, ['a.xhtml', 'a.xhtml#b']);
  assert.deepEqual(
    [...document.querySelectorAll('.toc-item.active')].map((e) => e.textContent),
    ['B'],
  );
  buildEpubTOC([], () => {});
  assert.equal(document.getElementById('toc-list').textContent, 'No table of contents available');
});

test('the failure notice: time-out text, else "EPUB error: " and at most 80 characters', () => {
  assert.equal(epubFailureMessage(new Error('Timeout: rendition.display')), EPUB_TIMEOUT_MESSAGE);
  assert.equal(epubFailureMessage(new Error('Timeout: metadata')), 'EPUB error: Timeout: metadata');
  assert.equal(epubFailureMessage(new Error('cannot read /home/ann/books/x.epub')), 'EPUB error: cannot read [path]');
  assert.equal(epubFailureMessage(new Error('x'.repeat(200))), `EPUB error: ${'x'.repeat(80)}`);
  assert.equal(epubFailureMessage(null), 'EPUB error: unknown error');
});
