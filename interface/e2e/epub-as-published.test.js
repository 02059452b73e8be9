// EPUBs as publishers write them, each in a small book built here: stylesheets that name
// themselves or import each other, spine items and images shown through their manifest
// fallbacks, cover and picture pages (centred in full-height flex wrappers too), text that fits the
// reading area at the plain start size and as the panels come and go, vertical text, EPUB 3's
// prefixed style properties, very short books, and a first section that starts with a tall picture.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openInPage, clearSavePrompt, paintedFrames, projectRoot } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { FRAME, sectionSettled as epubSectionSettled, clickNext as clickNextPage } from './epub-view.js';
import { writeEpub, xhtml, prose, solidPng } from './epub-builder.js';
import { clickElement } from './pointer.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-epub-published-e2e-'));
const screenshotDir = process.env.TAVRO_SCREENSHOTS || join(projectRoot, 'build', 'screenshots');

const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

// Every notice shown since the recorder went in (a later notice may replace an earlier one).
const notice = () => js("return (window.__notices || []).join(' | ') + ' | ' + (document.getElementById('notif')?.textContent ?? '')");
async function recordNotices() {
  await js(`window.__notices = [];
    const notif = document.getElementById('notif');
    window.__noticeRecorder?.disconnect();
    window.__noticeRecorder = new MutationObserver(() => window.__notices.push(notif.textContent));
    window.__noticeRecorder.observe(notif, { childList: true, subtree: true, characterData: true });`);
}

// Well under the renderer's 20 s display limit, so that a section that hangs fails here first.
const SHOWN_WITHIN_MS = 15000;

async function screenshot(name) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, name), await run.driver.takeScreenshot(), 'base64');
}

async function sectionShows(marker, timeout = SHOWN_WITHIN_MS) {
  await run.driver.wait(
    () =>
      js(
        `const doc = ${FRAME}?.contentDocument;
         return !!doc && doc.readyState === 'complete' && doc.documentElement.outerHTML.includes(arguments[0]);`,
        marker,
      ),
    timeout,
  ).catch(async (err) => {
    const shown = await js(`return (${FRAME}?.contentDocument?.body?.textContent || '').trim().slice(0, 80)`).catch(() => '');
    throw new Error(`no section with "${marker}" (page ${await js('return state.currentPage')}, shown: "${shown}"): ${err.message}`);
  });
}

// Opens a built book and waits until its first section shows `marker`.
async function open(path, marker, timeout = SHOWN_WITHIN_MS) {
  await recordNotices();
  await openInPage(run.driver, path);
  const name = path.split('/').pop();
  await run.driver.wait(() => js('return state.fileName === arguments[0]', name), 20000, `${name} opening`);
  await sectionShows(marker, timeout);
  await clearSavePrompt(run.driver);
  // The second open tab brings in the tab strip, and the reading area shrinks under it: the
  // section is laid out again to the new size before the test turns a page.
  await run.driver.wait(
    () =>
      js(`const c = document.getElementById('epub-container'); const a = document.getElementById('canvas-area');
        return c.clientHeight === a.clientHeight && c.clientWidth === a.clientWidth;`),
    20000,
    'the section sized to the reading area',
  );
  await paintedFrames(run.driver, 4);
}

async function pageCounted(page) {
  await run.driver.wait(
    () => js('return state.currentPage === arguments[0]', page),
    SHOWN_WITHIN_MS,
    `page ${page} counted`,
  );
}

const clickNext = () => clickNextPage(run.driver);
const sectionSettled = () => epubSectionSettled(run.driver);

test('stylesheets that name themselves or import each other: each section shows at once, styled, and the next page turns', async () => {
  const path = await writeEpub(work, 'sheet-loops.epub', {
    manifest: [
      { id: 'self', href: 'css/self.css', type: 'text/css', body: '@font-face { font-family: Own; src: url(self.css) } p.a { letter-spacing: 3px }' },
      { id: 'ca', href: 'css/a.css', type: 'text/css', body: '@import "b.css"; p.b { letter-spacing: 4px }' },
      { id: 'cb', href: 'css/b.css', type: 'text/css', body: '@import url(a.css); p.b { word-spacing: 9px }' },
      { id: 's1', href: 's1.xhtml', type: 'application/xhtml+xml', body: xhtml('One', `<p class="a">${prose('Selfloopwords')}</p>`, { head: '<link rel="stylesheet" type="text/css" href="css/self.css"/>' }) },
      {
        id: 's2',
        href: 's2.xhtml',
        type: 'application/xhtml+xml',
        body: xhtml('Two', `<p class="b">${prose('Importloopwords')}</p>`, { head: '<link rel="stylesheet" href="css/a.css"/><link rel="stylesheet" href="css/b.css"/>' }),
      },
      { id: 's3', href: 's3.xhtml', type: 'application/xhtml+xml', body: xhtml('Three', `<p class="b">${prose('Afterwords')}</p>`, { head: '<link rel="stylesheet" href="css/b.css"/>' }) },
    ],
    spine: ['s1', 's2', 's3'],
  });
  await open(path, 'Selfloopwords');
  await sectionSettled();
  const spacing = (selector) => js(`return getComputedStyle(${FRAME}.contentDocument.querySelector(arguments[0])).letterSpacing`, selector);
  assert.equal(await spacing('p.a'), '3px');
  for (const [marker, page] of [['Importloopwords', 2], ['Afterwords', 3]]) {
    await clickNext();
    await sectionShows(marker);
    await run.driver.wait(() => js('return state.currentPage === arguments[0]', page), SHOWN_WITHIN_MS, `page ${page} counted`);
    await sectionSettled();
    const styles = await js(`const p = ${FRAME}.contentDocument.querySelector('p.b'); const s = getComputedStyle(p); return [s.letterSpacing, s.wordSpacing]`);
    assert.deepEqual(styles, ['4px', '9px'], `both sheets of the loop apply on page ${page}`);
  }
  assert.doesNotMatch(await notice(), /timed out|EPUB error/);
});

test('manifest fallbacks: a JSON or plain-XML spine item and an image the web view cannot draw show their fallbacks', async () => {
  const path = await writeEpub(work, 'fallbacks.epub', {
    manifest: [
      { id: 'data', href: 'data.json', type: 'application/json', fallback: 'data-html', body: '{"not": "a page"}' },
      { id: 'data-html', href: 'data.xhtml', type: 'application/xhtml+xml', body: xhtml('Data', `<p>${prose('Jsonfallbackwords')}</p>`) },
      { id: 'plain', href: 'plain.xml', type: 'application/xml', fallback: 'plain-html', body: `<?xml version="1.0"?><record><field>${prose('Plainownwords')}</field></record>` },
      { id: 'plain-html', href: 'plain.xhtml', type: 'application/xhtml+xml', body: xhtml('Plain', `<p>${prose('Xmlfallbackwords')}</p>`) },
      { id: 'art', href: 'images/art.psd', type: 'image/vnd.adobe.photoshop', fallback: 'art-png', body: Buffer.from('8BPS\u0000\u0001not a drawable picture') },
      { id: 'art-png', href: 'images/art.png', type: 'image/png', body: solidPng(48, 36, [20, 120, 220]) },
      { id: 'plate', href: 'plate.xhtml', type: 'application/xhtml+xml', body: xhtml('Plate', `<p>${prose('Platewords')}</p><p><img id="art" src="images/art.psd" alt="Art"/></p>`) },
    ],
    spine: ['data', 'plain', 'plate'],
  });
  await open(path, 'Jsonfallbackwords');
  await pageCounted(1);
  assert.equal(await js('return state.totalPages'), 3);
  await clickNext();
  await pageCounted(2);
  await sectionShows('Xmlfallbackwords');
  assert.equal(await js(`return ${FRAME}.contentDocument.body.textContent.includes('Plainownwords')`), false, 'the plain XML item is not shown as it stands');
  await clickNext();
  await pageCounted(3);
  await sectionShows('Platewords');
  await sectionSettled();
  assert.equal(await js(`return ${FRAME}.contentDocument.getElementById('art').naturalWidth`), 48, 'the PNG fallback is drawn');
  assert.doesNotMatch(await notice(), /timed out|EPUB error/);
});

// The reading area and the frame's section, measured in the page: the container's size, the
// frame's, and the rectangle of the element `selector` in the section.
function measure(selector) {
  return js(
    `const c = document.getElementById('epub-container'); const f = ${FRAME}; const d = f.contentDocument;
     const el = d.querySelector(arguments[0]); const r = el?.getBoundingClientRect();
     return { viewW: c.clientWidth, viewH: c.clientHeight, frameH: f.getBoundingClientRect().height,
       el: r ? { top: r.top, bottom: r.bottom, width: r.width, height: r.height } : null };`,
    selector,
  );
}

// The reading area has taken the window's new size and the section has been laid out to it.
async function windowSized(width, height) {
  await run.driver.manage().window().setRect({ width, height });
  await run.driver.wait(
    () =>
      js(`const c = document.getElementById('epub-container'); const a = document.getElementById('canvas-area');
        const frame = ${FRAME};
        return c.clientHeight === a.clientHeight && c.clientWidth === a.clientWidth && frame?.getBoundingClientRect().width === c.clientWidth;`),
    20000,
    `the reading area at ${width} × ${height}`,
  );
  await paintedFrames(run.driver, 4);
}

const SIZES = [[1280, 900], [800, 600]];

async function atEachSize(name, check) {
  try {
    for (const [width, height] of SIZES) {
      await windowSized(width, height);
      // The frame follows its content a frame or two later.
      await run.driver.wait(async () => (await check(width, height, false)) === true, 10000).catch(() => {});
      await check(width, height, true);
      await screenshot(`${name}-${width}x${height}.png`);
    }
  } finally {
    await windowSized(1280, 900);
  }
}

test('a section that is only a picture is drawn whole and as large as the reading area allows; pictures in text keep their size', async () => {
  const cover = 'images/cover.png';
  const path = await writeEpub(work, 'picture-pages.epub', {
    manifest: [
      { id: 'cover-png', href: cover, type: 'image/png', body: solidPng(60, 90, [200, 40, 40]) },
      {
        id: 'cover',
        href: 'cover.xhtml',
        type: 'application/xhtml+xml',
        body: xhtml('Cover', '<div class="cover"><svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="100%" height="100%" viewBox="0 0 600 900" preserveAspectRatio="xMidYMid meet"><image width="600" height="900" xlink:href="images/cover.png"/></svg></div>'),
      },
      { id: 'plate', href: 'plate.svg', type: 'image/svg+xml', body: '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 300"><rect width="400" height="300" fill="#2a7"/><text x="20" y="150">Plate</text></svg>' },
      { id: 'sized', href: 'sized.svg', type: 'image/svg+xml', body: '<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="300" height="450"><rect width="300" height="450" fill="#27a"/></svg>' },
      { id: 'img', href: 'images/pic.png', type: 'image/png', body: solidPng(90, 60, [40, 40, 200]) },
      { id: 'text', href: 'text.xhtml', type: 'application/xhtml+xml', body: xhtml('Text', `<p>${prose('Textwords')}</p><p><img id="inline" src="images/pic.png" alt="pic"/></p><p>${prose('Morewords')}</p>`) },
    ],
    spine: ['cover', 'plate', 'sized', 'img', 'text'],
  });
  await open(path, 'xMidYMid');
  await pageCounted(1);
  const pages = [
    ['cover', 'svg', 600 / 900],
    ['plate', 'svg', 400 / 300],
    ['sized', 'svg', 300 / 450],
    ['image', 'img', 90 / 60],
  ];
  for (const [index, [name, selector]] of pages.entries()) {
    if (index > 0) {
      await clickNext();
      await run.driver.wait(() => js('return state.currentPage === arguments[0]', index + 1), SHOWN_WITHIN_MS, `page ${index + 1}`);
    }
    await sectionShows(selector === 'img' ? '<img' : '<svg');
    await sectionSettled();
    await atEachSize(`epub-picture-${name}`, async (width, height, strict) => {
      const { viewW, viewH, frameH, el } = await measure(selector);
      const fits = el && el.top >= 0 && el.bottom <= viewH + 1 && frameH <= viewH + 1;
      // The picture's box reaches across the area's height (less a small inset) or its width.
      const large = el && (el.height >= viewH - 40 || el.width >= viewW - 40);
      if (!strict) return Boolean(fits && large);
      assert.ok(el, `${name}: a picture`);
      assert.ok(fits, `${name} at ${width} × ${height}: the whole picture in a ${viewW} × ${viewH} area (${JSON.stringify(el)}, frame ${frameH})`);
      assert.ok(large, `${name} at ${width} × ${height}: as large as the area allows (${JSON.stringify(el)} in ${viewW} × ${viewH})`);
      if (selector === 'img') {
        assert.equal(await js(`return getComputedStyle(${FRAME}.contentDocument.querySelector('img')).objectFit`), 'contain', 'the image keeps its aspect');
      } else {
        const ratio = await js(`return ${FRAME}.contentDocument.querySelector('svg').getAttribute('preserveAspectRatio') || 'xMidYMid meet'`);
        assert.notEqual(ratio, 'none', 'the drawing keeps its aspect');
      }
      return true;
    });
  }
  // A picture inside a text section keeps its own size.
  await clickNext();
  await sectionShows('Textwords');
  await sectionSettled();
  const inline = await measure('#inline');
  assert.deepEqual([inline.el.width, inline.el.height], [90, 60]);
});

test('cover pages centred in a flex wrapper of the full height are drawn, sized to the area, and the pages turn', async () => {
  const flexCentred = (height) => `<div class="wrap" style="display: flex; height: ${height}; align-items: center; justify-content: center"><img src="images/cover.png" alt="Cover"/></div>`;
  const fullHeight = '<style>html, body { height: 100%; margin: 0; padding: 0 }</style>';
  const path = await writeEpub(work, 'flex-covers.epub', {
    manifest: [
      { id: 'cover-png', href: 'images/cover.png', type: 'image/png', body: solidPng(72, 100, [200, 40, 40]) },
      { id: 'pct', href: 'pct.xhtml', type: 'application/xhtml+xml', body: xhtml('Percent', flexCentred('100%'), { head: fullHeight }) },
      { id: 'vh', href: 'vh.xhtml', type: 'application/xhtml+xml', body: xhtml('Viewport', flexCentred('100vh')) },
      {
        id: 'stretch',
        href: 'stretch.xhtml',
        type: 'application/xhtml+xml',
        body: xhtml('Stretch', '<div style="width: 100%; height: 100%"><svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="100%" height="100%" viewBox="0 0 360 500" preserveAspectRatio="none"><image width="360" height="500" xlink:href="images/cover.png"/></svg></div>', { head: fullHeight }),
      },
      { id: 'text', href: 'text.xhtml', type: 'application/xhtml+xml', body: xhtml('Text', `<div id="half" style="height: 50vh">Halfwords</div><div id="quarter" style="height: 25%"></div><p>${prose('Flextextwords')}</p>`, { head: fullHeight }) },
    ],
    spine: ['pct', 'vh', 'stretch', 'text'],
  });
  await open(path, '<title>Percent');
  await pageCounted(1);
  const pages = [
    ['flex-percent', 'img', 72 / 100, '<title>Percent'],
    ['flex-vh', 'img', 72 / 100, '<title>Viewport'],
    ['svg-none', 'svg', 360 / 500, '<title>Stretch'],
  ];
  for (const [index, [name, selector, aspect, marker]] of pages.entries()) {
    if (index > 0) {
      await clickNext();
      await pageCounted(index + 1);
    }
    await sectionShows(marker);
    await sectionSettled();
    assert.equal(await js("return document.getElementById('page-total').textContent"), '/ 4', `${name}: the page count`);
    await atEachSize(`epub-cover-${name}`, async (width, height, strict) => {
      const { viewW, viewH, frameH, el: box } = await measure(selector);
      // An image is drawn contained in its box: what is seen is the drawing, not the box.
      const fit = selector === 'img'
        ? await js(`const img = ${FRAME}.contentDocument.querySelector('img');
            return getComputedStyle(img).objectFit === 'contain' && img.naturalWidth > 0 ? img.naturalWidth / img.naturalHeight : null`)
        : null;
      const el = box && fit ? { ...box, width: Math.min(box.width, box.height * fit), height: Math.min(box.height, box.width / fit) } : box;
      const drawn = el && el.width > 0 && el.height > 0 && frameH > 0;
      const fits = drawn && el.top >= 0 && el.bottom <= viewH + 1 && frameH <= viewH + 1;
      const large = drawn && (el.height >= viewH - 40 || el.width >= viewW - 40);
      const shape = drawn && Math.abs(el.width / el.height - aspect) < 0.03;
      if (!strict) return Boolean(fits && large && shape);
      assert.ok(drawn, `${name} at ${width} × ${height}: the picture is drawn (${JSON.stringify(el)}, frame ${frameH})`);
      assert.ok(fits, `${name} at ${width} × ${height}: the whole picture in a ${viewW} × ${viewH} area (${JSON.stringify(el)}, frame ${frameH})`);
      assert.ok(large, `${name} at ${width} × ${height}: as large as the area allows (${JSON.stringify(el)} in ${viewW} × ${viewH})`);
      assert.ok(shape, `${name} at ${width} × ${height}: the picture's own shape ${aspect.toFixed(2)} (${(el.width / el.height).toFixed(2)})`);
      return true;
    });
  }
  // A text section's own viewport and percentage heights measure the reading area.
  await clickNext();
  await pageCounted(4);
  await sectionShows('Flextextwords');
  await sectionSettled();
  await atEachSize('epub-text-vh', async (width, height, strict) => {
    const { viewH, el: half } = await measure('#half');
    const body = (await measure('body')).el;
    // The body's own 100 % is the area; a quarter of it is a quarter of what the body holds.
    const inner = await js(`const b = ${FRAME}.contentDocument.body; const s = getComputedStyle(b);
      return b.clientHeight - parseFloat(s.paddingTop) - parseFloat(s.paddingBottom)`);
    const quarter = (await measure('#quarter')).el;
    const right = half && body && quarter && Math.abs(half.height - viewH / 2) <= 2 && Math.abs(body.height - viewH) <= 2
      && Math.abs(quarter.height - inner / 4) <= 2;
    if (!strict) return Boolean(right);
    assert.ok(right, `at ${width} × ${height}: 50vh, 100% and 25% of a ${viewH} px area (${half?.height}, ${body?.height}, ${quarter?.height} of ${inner})`);
    return true;
  });
});

// How a text section sits in the reading area: the area's and the frame's edges in the page, the
// right end of the section's text, and what the section or its scroller holds beyond their width.
const TEXT_FIT = `const a = document.getElementById('canvas-area'); const c = document.getElementById('epub-container');
  const f = ${FRAME}; const d = f?.contentDocument;
  if (!d?.body) return null;
  const area = a.getBoundingClientRect(); const frame = f.getBoundingClientRect();
  let textRight = 0;
  for (const p of d.querySelectorAll('p, h1')) {
    const range = d.createRange(); range.selectNodeContents(p);
    for (const r of range.getClientRects()) textRight = Math.max(textRight, frame.left + r.right);
  }
  const scrollers = [c, ...c.querySelectorAll('div')].filter((el) => el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible');
  return { areaLeft: area.left, areaRight: area.left + a.clientWidth, areaWidth: a.clientWidth, frameLeft: frame.left, frameRight: frame.right,
    frameWidth: frame.width, textRight, docWide: d.documentElement.scrollWidth > d.documentElement.clientWidth + 1,
    bodyWide: d.body.scrollWidth > d.body.clientWidth + 1, scrollersWide: scrollers.length,
    body: (({ paddingLeft, paddingRight, width, maxWidth, marginLeft }) => ({ paddingLeft, paddingRight, width, maxWidth, marginLeft }))(getComputedStyle(d.body)),
    rootWidth: d.documentElement.clientWidth };`;

function textFits(m) {
  return Boolean(m) && m.frameWidth <= m.areaWidth + 0.5 && m.frameLeft >= m.areaLeft - 0.5 && m.frameRight <= m.areaRight + 0.5
    && m.textRight > m.frameLeft && m.textRight <= m.frameRight - 24 && !m.docWide && !m.bodyWide && m.scrollersWide === 0;
}

async function assertTextFits(what, shot = null) {
  await run.driver.wait(async () => textFits(await js(TEXT_FIT)), 10000).catch(() => {});
  await paintedFrames(run.driver, 4);
  if (shot) await screenshot(shot);
  const m = await js(TEXT_FIT);
  assert.ok(textFits(m), `${what}: the frame and its text inside the reading area, nothing cut off (${JSON.stringify(m)})`);
}

// The sidebar or the panel has come or gone: its box has reached its new width.
async function toggled(label, id) {
  const before = await js('return document.getElementById(arguments[0]).getBoundingClientRect().width', id);
  await clickElement(run.driver, `button[aria-label="${label}"]`);
  await run.driver.wait(async () => {
    const { width, goal } = await js(`const el = document.getElementById(arguments[0]);
      const open = !el.classList.contains('collapsed') || el.classList.contains('panel-mobile-open');
      return { width: el.getBoundingClientRect().width, goal: open && getComputedStyle(el).display !== 'none' ? parseFloat(getComputedStyle(el).width) : 0 };`, id);
    return Math.abs(width - goal) < 0.5;
  }, 10000, `${id} toggled (from ${before} px)`);
  await paintedFrames(run.driver, 4);
}

test('EPUB text opened at the plain start size fits the reading area, and keeps fitting as the sidebar and panel come and go', async () => {
  const path = await writeEpub(work, 'fit-text.epub', {
    manifest: [
      { id: 's', href: 's.xhtml', type: 'application/xhtml+xml', body: xhtml('Fit', `<h1>Fitheading</h1><p>${prose('Fitwords', 30)}</p><p>${prose('Morefitwords', 30)}</p>`) },
      { id: 't', href: 't.xhtml', type: 'application/xhtml+xml', body: xhtml('Fit two', `<p>${prose('Secondfitwords', 30)}</p>`) },
    ],
    spine: ['s', 't'],
  });
  try {
    await run.driver.manage().window().setRect({ width: 800, height: 600 });
    await run.driver.wait(() => js('return window.innerWidth === 800'), 10000, 'the window at 800 × 600');
    await recordNotices();
    await openInPage(run.driver, path);
    await sectionShows('Fitwords');
    await clearSavePrompt(run.driver);
    await sectionSettled();
    await assertTextFits('opened at 800 × 600', 'epub-text-fit-800x600.png');
    await toggled('Toggle contents sidebar', 'sidebar');
    await assertTextFits('800 × 600, sidebar closed', 'epub-text-fit-800x600-no-sidebar.png');
    await toggled('Toggle contents sidebar', 'sidebar');
    await assertTextFits('800 × 600, sidebar open again');
    await toggled('Toggle analysis panel', 'panel');
    await assertTextFits('800 × 600, panel open');
    await toggled('Toggle analysis panel', 'panel');
    await clickNext();
    await pageCounted(2);
    await sectionShows('Secondfitwords');
    await sectionSettled();
    await assertTextFits('800 × 600, the next section');
    await windowSized(1280, 900);
    await assertTextFits('1280 × 900');
    for (const [label, id] of [['Toggle analysis panel', 'panel'], ['Toggle contents sidebar', 'sidebar']]) {
      await toggled(label, id);
      await assertTextFits(`1280 × 900, ${id} toggled`);
      await toggled(label, id);
      await assertTextFits(`1280 × 900, ${id} back`);
    }
  } finally {
    await windowSized(1280, 900);
  }
});

test('vertical text lays out in lines as tall as the reading area, whether html or body carries the writing mode', async () => {
  const lines = (word) => `${word}${'縦書きの文章がここに続きます。'.repeat(60)}`;
  const path = await writeEpub(work, 'vertical.epub', {
    manifest: [
      { id: 'body', href: 'body.xhtml', type: 'application/xhtml+xml', body: xhtml('Body', `<p>${lines('本文縦')}</p><p>${lines('次段落')}</p>`, { bodyAttrs: 'style="writing-mode: vertical-rl"' }) },
      { id: 'root', href: 'root.xhtml', type: 'application/xhtml+xml', body: xhtml('Root', `<p>${lines('根縦書')}</p><p>${lines('次段落')}</p>`, { htmlAttrs: 'style="writing-mode: vertical-rl"' }) },
    ],
    spine: ['body', 'root'],
  });
  await open(path, '本文縦');
  await pageCounted(1);
  for (const [index, name] of ['body', 'html'].entries()) {
    if (index > 0) {
      await clickNext();
      await pageCounted(2);
      await sectionShows('根縦書');
    }
    await sectionSettled();
    await atEachSize(`epub-vertical-${name}`, async (width, height, strict) => {
      const { viewH, frameH, el } = await measure('p');
      const scroll = await js(`const b = ${FRAME}.contentDocument.body; return { overflow: getComputedStyle(b).overflowX, wide: b.scrollWidth > b.clientWidth }`);
      const tall = el && el.height >= viewH - 60 && frameH >= viewH - 40 && frameH <= viewH + 1;
      if (!strict) return Boolean(tall);
      assert.ok(tall, `${name} at ${width} × ${height}: lines as tall as the ${viewH} px area (paragraph ${JSON.stringify(el)}, frame ${frameH})`);
      assert.deepEqual(scroll, { overflow: 'auto', wide: true }, `${name}: the lines beyond the area are reached by scrolling sideways`);
      return true;
    });
  }
});

test('EPUB 3 prefixed properties take effect, from stylesheets, style elements and style attributes', async () => {
  const sheet = `.v { -epub-writing-mode: vertical-rl; -epub-text-orientation: upright; }
    .tcy { -epub-text-combine: horizontal; }
    em.dots { -epub-text-emphasis-style: filled sesame; -epub-text-emphasis-color: rgb(200, 0, 0); -epub-text-emphasis-position: over left; }
    p.hy { -epub-hyphens: auto; -epub-line-break: strict; -epub-word-break: keep-all; -epub-text-align-last: justify; }`;
  const path = await writeEpub(work, 'prefixed.epub', {
    manifest: [
      { id: 'css', href: 'style.css', type: 'text/css', body: sheet },
      {
        id: 's',
        href: 's.xhtml',
        type: 'application/xhtml+xml',
        body: xhtml(
          'Prefixed',
          `<div class="v"><p>縦<span class="tcy">12</span>書き<em class="dots">強調</em></p></div><p class="hy" lang="en">${prose('Prefixedwords')}</p>` +
            '<p><a id="u" href="#x">underlined</a> <span id="w" style="-epub-text-transform: -epub-fullwidth">wide</span></p>',
          { head: '<link rel="stylesheet" href="style.css"/><style>a#u { -epub-text-underline-position: under; }</style>' },
        ),
      },
    ],
    spine: ['s'],
  });
  await open(path, 'Prefixedwords');
  await sectionSettled();
  const styles = await js(`const d = ${FRAME}.contentDocument;
    const get = (selector, ...names) => { const s = getComputedStyle(d.querySelector(selector)); return names.map((n) => s.getPropertyValue(n)).find((v) => v) || ''; };
    return {
      writing: get('.v', 'writing-mode'), orientation: get('.v', 'text-orientation', '-webkit-text-orientation'),
      combine: get('.tcy', 'text-combine-upright', '-webkit-text-combine'),
      emphasis: get('em.dots', 'text-emphasis-style', '-webkit-text-emphasis-style'),
      emphasisColor: get('em.dots', 'text-emphasis-color', '-webkit-text-emphasis-color'),
      emphasisAt: get('em.dots', 'text-emphasis-position', '-webkit-text-emphasis-position'),
      hyphens: get('p.hy', 'hyphens', '-webkit-hyphens'), lineBreak: get('p.hy', 'line-break', '-webkit-line-break'),
      wordBreak: get('p.hy', 'word-break'), alignLast: get('p.hy', 'text-align-last'),
      underline: get('#u', 'text-underline-position'), transform: get('#w', 'text-transform'),
    };`);
  assert.deepEqual(styles, {
    writing: 'vertical-rl',
    orientation: 'upright',
    combine: styles.combine === 'horizontal' ? 'horizontal' : 'all',
    // "filled" is the default shape and may be left out of the computed value.
    emphasis: styles.emphasis === 'sesame' ? 'sesame' : 'filled sesame',
    emphasisColor: 'rgb(200, 0, 0)',
    emphasisAt: 'over left',
    hyphens: 'auto',
    lineBreak: 'strict',
    wordBreak: 'keep-all',
    alignLast: 'justify',
    underline: 'under',
    transform: 'full-width',
  });
  assert.notEqual(styles.combine, 'none');
});

test('a very short book shows its text with no notice that it could not be read', async () => {
  const path = await writeEpub(work, 'one-line.epub', {
    manifest: [{ id: 's', href: 's.xhtml', type: 'application/xhtml+xml', body: xhtml('Short', '<p>Shortbookline: a single line of a book.</p>') }],
    spine: ['s'],
  });
  await open(path, 'Shortbookline');
  // The open has run to its end: the text step and the save offer are behind it.
  assert.doesNotMatch(await notice(), /could not be read/);
});

test('a first section that starts with a tall picture keeps its top in view when the reading area changes size', async () => {
  const path = await writeEpub(work, 'tall-start.epub', {
    manifest: [
      { id: 'tall', href: 'images/tall.png', type: 'image/png', body: solidPng(300, 2400, [40, 160, 40]) },
      { id: 's', href: 's.xhtml', type: 'application/xhtml+xml', body: xhtml('Tall', `<h1 id="first">Tallstartheading</h1><p><img src="images/tall.png" alt=""/></p><p>${prose('Tallwords')}</p>`) },
    ],
    spine: ['s'],
  });
  await open(path, 'Tallstartheading');
  await sectionSettled();
  const topShown = () =>
    js(`const c = document.getElementById('epub-container'); const f = ${FRAME};
      return { frameTop: f.getBoundingClientRect().top - c.getBoundingClientRect().top, height: f.getBoundingClientRect().height, view: c.clientHeight };`);
  const first = await topShown();
  assert.ok(first.height > first.view, `the section is taller than the view (${JSON.stringify(first)})`);
  assert.equal(first.frameTop, 0);
  try {
    // A tab strip coming in, a panel opening or the window changing: the area shrinks.
    await windowSized(1280, 860);
    await run.driver.wait(async () => (await topShown()).view === first.view - 40, 10000).catch(() => {});
    await paintedFrames(run.driver, 4);
    const after = await topShown();
    assert.equal(after.view, first.view - 40);
    assert.equal(after.frameTop, 0, `the section's top stays at the top of the view (${JSON.stringify(after)})`);
  } finally {
    await windowSized(1280, 900);
  }
});
