import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  previousPageTarget,
  nextPageTarget,
  goToPageTarget,
  parsePageBox,
  createTurnHooks,
  createPageTurner,
  zoomStep,
  zoomLabel,
  fitWidthAction,
  fitWidthZoom,
  loadFitZoom,
  spreadToggle,
  progressPercent,
  FIT_TEXT_NOTICE,
  SPREAD_EPUB_NOTICE,
} from '../../app/reader/navigation.js';

const pdf = (currentPage, totalPages, spreadMode = false) => ({ fileType: 'pdf', hasPdf: true, currentPage, totalPages, spreadMode });
const text = (fileType, currentPage, totalPages) => ({ fileType, currentPage, totalPages });
const epub = (currentPage, spineHrefs) => ({ fileType: 'epub', hasRendition: true, currentPage, totalPages: spineHrefs.length, spineHrefs });

test('previous and next page by document kind', async (t) => {
  const cases = [
    // [name, nav, previous, next]
    ['PDF in the middle', pdf(5, 10), { kind: 'pdf', page: 4 }, { kind: 'pdf', page: 6 }],
    ['PDF spread on page 2 goes back to 1', pdf(2, 10, true), { kind: 'pdf', page: 1 }, { kind: 'pdf', page: 4 }],
    ['PDF spread on page 9 of 10 cannot go on', pdf(9, 10, true), { kind: 'pdf', page: 7 }, null],
    ['PDF spread on page 10 of 10', pdf(10, 10, true), { kind: 'pdf', page: 8 }, null],
    ['PDF on page 1', pdf(1, 10), null, { kind: 'pdf', page: 2 }],
    ['TXT on page 1', text('txt', 1, 3), null, { kind: 'text', page: 2 }],
    ['DOCX on its last page', text('docx', 3, 3), { kind: 'text', page: 2 }, null],
    ['MOBI turns like TXT', text('mobi', 2, 3), { kind: 'text', page: 1 }, { kind: 'text', page: 3 }],
    ['FB2 turns like TXT', text('fb2', 1, 1), null, null],
    ['CBZ on image 12 of 12', text('cbz', 12, 12), { kind: 'cbz', page: 11 }, null],
    ['EPUB asks the rendition while it can step', epub(2, ['a', 'b', 'c']), { kind: 'epub', step: 'prev' }, { kind: 'epub', step: 'next' }],
    ['EPUB on its only section moves nothing', { ...epub(1, ['a']), epubSectionBefore: false, epubSectionAfter: false }, null, null],
    ['EPUB on its first section only goes on', { ...epub(1, ['a', 'b']), epubSectionBefore: false, epubSectionAfter: true }, null, { kind: 'epub', step: 'next' }],
    ['EPUB without a rendition does nothing', { fileType: 'epub', currentPage: 1, totalPages: 3 }, null, null],
    ['HTML book does nothing', text('html', 1, 1), null, null],
    ['Markdown book does nothing', text('md', 1, 1), null, null],
    ['nothing open does nothing', { fileType: null, currentPage: 1, totalPages: 0 }, null, null],
  ];
  for (const [name, nav, previous, next] of cases) {
    await t.test(name, () => {
      assert.deepEqual(previousPageTarget(nav), previous);
      assert.deepEqual(nextPageTarget(nav), next);
    });
  }
});

test('go to page n by document kind', async (t) => {
  const hrefs = Array.from({ length: 12 }, (_, i) => `ch${i + 1}.xhtml`);
  const cases = [
    ['not a number moves nothing', text('txt', 1, 40), undefined, null],
    ['NaN from an empty page box moves nothing', text('txt', 1, 40), parsePageBox(''), null],
    ['text page 999 of 40 is clamped', text('txt', 1, 40), 999, { kind: 'text', page: 40 }],
    ['text page 0 is clamped to 1', text('docx', 5, 40), 0, { kind: 'text', page: 1 }],
    ['CBZ takes the number as asked', text('cbz', 1, 12), 13, { kind: 'cbz', page: 13 }],
    ['PDF is clamped', pdf(1, 10), 25, { kind: 'pdf', page: 10 }],
    ['EPUB page 999 shows the 12th spine item', epub(1, hrefs), 999, { kind: 'epub', display: 11 }],
    ['EPUB page 0 shows the first', epub(3, hrefs), 0, { kind: 'epub', display: 0 }],
    ['EPUB page 3 of a spine listing an item twice shows the third position', epub(1, ['a', 'b', 'a']), 3, { kind: 'epub', display: 2 }],
    ['EPUB without spine items hands on the number', epub(1, []), 4, { kind: 'epub', display: 4 }],
    ['EPUB spine item without href hands on the number', epub(1, ['a', undefined]), 2, { kind: 'epub', display: 2 }],
    ['HTML book does nothing', text('html', 1, 1), 3, null],
  ];
  for (const [name, nav, n, expected] of cases) {
    await t.test(name, () => assert.deepEqual(goToPageTarget(nav, n), expected));
  }
  await t.test('the page box reads the whole number at its start', () => {
    assert.equal(parsePageBox('12abc'), 12);
    assert.equal(parsePageBox('7.9'), 7);
    assert.ok(Number.isNaN(parsePageBox('')));
    assert.ok(Number.isNaN(parsePageBox(null)));
  });
});

function fakeReader(nav) {
  const calls = [];
  const drawers = {
    pdf: (p) => calls.push(['draw pdf', p]),
    text: (p) => calls.push(['draw text', p]),
    cbz: (p) => calls.push(['draw cbz', p]),
    epubPrev: () => calls.push(['epub prev']),
    epubNext: () => calls.push(['epub next']),
    epubDisplay: (target) => {
      calls.push(['epub display', target]);
      // Spine positions 0 and 1 of the book below: one throws, one rejects.
      if (target === 0) throw new Error('no such section');
      if (target === 1) return Promise.reject(new Error('late failure'));
      return Promise.resolve();
    },
  };
  const reports = [];
  const turner = createPageTurner({
    snapshot: () => ({ ...nav }),
    onMove: () => calls.push(['move']),
    recordPageTurn: () => calls.push(['log', nav.currentPage]),
    drawers,
    report: (...args) => reports.push(args),
  });
  return { calls, reports, turner };
}

test('page turns log the page being left before drawing, and log nothing when no move happens', async (t) => {
  await t.test('text page 1: previous does nothing, next logs then draws', () => {
    const { calls, turner } = fakeReader(text('txt', 1, 3));
    turner.prevPage();
    assert.deepEqual(calls, []);
    turner.nextPage();
    assert.deepEqual(calls, [['move'], ['log', 1], ['draw text', 2]]);
  });
  await t.test('PDF of 10 pages in spread mode on page 9: next logs nothing', () => {
    const { calls, turner } = fakeReader(pdf(9, 10, true));
    turner.nextPage();
    assert.deepEqual(calls, []);
  });
  await t.test('EPUB steps are logged whenever the rendition can step', () => {
    const { calls, turner } = fakeReader(epub(2, ['a', 'b', 'c']));
    assert.equal(turner.prevPage(), true);
    assert.equal(turner.nextPage(), true);
    assert.deepEqual(calls, [['move'], ['log', 2], ['epub prev'], ['move'], ['log', 2], ['epub next']]);
  });
  await t.test('an EPUB step with no section to go to is no move at all', () => {
    const { calls, turner } = fakeReader({ ...epub(1, ['a']), epubSectionBefore: false, epubSectionAfter: false });
    assert.equal(turner.prevPage(), false);
    assert.equal(turner.nextPage(), false);
    assert.deepEqual(calls, []);
  });
  await t.test('an EPUB display failure goes to the console only', async () => {
    const { calls, reports, turner } = fakeReader(epub(1, ['broken', 'rejects']));
    turner.goToPage(1);
    turner.goToPage(2);
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(calls.map((c) => c[0]), ['move', 'log', 'epub display', 'move', 'log', 'epub display']);
    assert.deepEqual(reports.map((r) => r[0]), ['EPUB goToPage failed:', 'EPUB goToPage failed:']);
  });
  await t.test('an empty page box changes nothing', () => {
    const { calls, turner } = fakeReader(text('txt', 2, 3));
    assert.equal(turner.goToPage(parsePageBox('')), false);
    assert.deepEqual(calls, []);
  });
});

test('hooks run before every previous or next request, even one that cannot move', () => {
  const { calls, turner } = fakeReader(text('txt', 1, 2));
  const remove = turner.hooks.add(() => calls.push(['stop speech']));
  turner.prevPage();
  turner.nextPage();
  turner.goToPage(1);
  remove();
  turner.nextPage();
  assert.deepEqual(calls, [
    ['stop speech'],
    ['stop speech'], ['move'], ['log', 1], ['draw text', 2],
    ['move'], ['log', 1], ['draw text', 1],
    ['move'], ['log', 1], ['draw text', 2],
  ]);
});

test('a failing hook is reported and the turn still happens', () => {
  const reported = [];
  const hooks = createTurnHooks((err) => reported.push(err.message));
  const order = [];
  hooks.add(() => {
    throw new Error('speech engine gone');
  });
  hooks.add(() => order.push('second'));
  hooks.run();
  assert.deepEqual(reported, ['speech engine gone']);
  assert.deepEqual(order, ['second']);
});

test('zoom steps', async (t) => {
  const cases = [
    ['PDF zoom in from 1.0', { fileType: 'pdf', zoom: 1.0 }, +1, { zoom: 1.15 }],
    ['PDF zoom in stays at 3.0', { fileType: 'pdf', zoom: 3.0 }, +1, { zoom: 3.0 }],
    ['PDF zoom in near the top stops at 3.0', { fileType: 'pdf', zoom: 2.9 }, +1, { zoom: 3.0 }],
    ['PDF zoom out stays at 0.4', { fileType: 'pdf', zoom: 0.4 }, -1, { zoom: 0.4 }],
    ['CBZ zooms the stored scale', { fileType: 'cbz', zoom: 1.0 }, -1, { zoom: 0.85 }],
    ['TXT font size up', { fileType: 'txt', fontSize: 17 }, +1, { fontSize: 18 }],
    ['TXT font size stays at 28', { fileType: 'txt', fontSize: 28 }, +1, { fontSize: 28 }],
    ['DOCX font size down to 11', { fileType: 'docx', fontSize: 12 }, -1, { fontSize: 11 }],
    ['EPUB font size stays at 11', { fileType: 'epub', fontSize: 11 }, -1, { fontSize: 11 }],
    ['MOBI zooms like TXT', { fileType: 'mobi', fontSize: 17 }, +1, { fontSize: 18 }],
    ['FB2 zooms like TXT', { fileType: 'fb2', fontSize: 17 }, -1, { fontSize: 16 }],
  ];
  for (const [name, reader, direction, expected] of cases) {
    await t.test(name, () => {
      const result = zoomStep(reader, direction);
      assert.deepEqual(Object.keys(result), Object.keys(expected));
      for (const key of Object.keys(expected)) assert.ok(Math.abs(result[key] - expected[key]) < 1e-9, `${key}: ${result[key]}`);
    });
  }
  await t.test('three zoom-ins from 1.0 read 145%', () => {
    let zoom = 1.0;
    for (let i = 0; i < 3; i++) zoom = zoomStep({ fileType: 'pdf', zoom }, +1).zoom;
    assert.equal(zoomLabel(zoom), '145%');
    assert.equal(zoomLabel(1.0), '100%');
  });
});

test('fit to width', async (t) => {
  await t.test('reflowing kinds open the typography drawer, nothing open does nothing', () => {
    for (const fileType of ['epub', 'txt', 'docx', 'mobi', 'fb2']) assert.equal(fitWidthAction({ fileType }), 'typography');
    assert.equal(fitWidthAction({ fileType: 'html' }), 'none');
    assert.equal(fitWidthAction({ fileType: 'pdf', hasPdf: true }), 'pdf');
    assert.equal(FIT_TEXT_NOTICE, 'Use the Aa panel to adjust text size and width');
  });
  await t.test('a 1,000 px area and a 612-unit page give 952 / 612, shown as 156%', () => {
    const zoom = fitWidthZoom(1000, 0, 612);
    assert.equal(zoom, 952 / 612);
    assert.equal(zoomLabel(zoom), '156%');
  });
  await t.test('the page width is right minus left, and the fit stays within 0.4..2.5', () => {
    assert.equal(fitWidthZoom(1000, 100, 712), 952 / 612);
    assert.equal(fitWidthZoom(1000, 0, 100), 2.5);
    assert.equal(fitWidthZoom(100, 0, 5000), 0.4);
  });
  await t.test('a loaded PDF is fitted with a 64 px margin, 760 px when the area has no width', () => {
    assert.equal(loadFitZoom(1000, 0, 612), 936 / 612);
    assert.equal(loadFitZoom(0, 0, 612), 696 / 612);
  });
});

test('two-page spread and progress', async (t) => {
  await t.test('EPUB refuses the spread with a notice', () => {
    assert.deepEqual(spreadToggle({ fileType: 'epub', spreadMode: false }), { notice: SPREAD_EPUB_NOTICE });
    assert.equal(SPREAD_EPUB_NOTICE, 'Spread mode is for PDF only');
  });
  await t.test('other kinds flip the mode; only an open PDF is redrawn', () => {
    assert.deepEqual(spreadToggle({ fileType: 'pdf', spreadMode: false, hasPdf: true }), { spreadMode: true, redrawPdf: true });
    assert.deepEqual(spreadToggle({ fileType: 'txt', spreadMode: true }), { spreadMode: false, redrawPdf: false });
  });
  await t.test('progress is the rounded share of pages', () => {
    assert.equal(progressPercent(2, 3), 67);
    assert.equal(progressPercent(3, 3), 100);
    assert.equal(progressPercent(1, 0), null);
  });
});
