// The other five formats in the real window: MOBI/AZW3 and FB2 read as text books, CBZ as image
// pages (turns, quick turns, the library cover), HTML and Markdown as one sanitised page whose
// links never navigate the window; every malformed file is refused with its message while the
// book on screen stays; a drop and the command line open these kinds too.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { startProgram, fixture, fixturesDir, clearSavePrompt, inPage } from './harness.js';
import { readerForFile } from './reader-for-file.js';

const haveFixtures = existsSync(fixturesDir);
const skip = haveFixtures ? false : `sample documents not found at ${fixturesDir}`;

const { run, js } = readerForFile({
  when: haveFixtures,
  ready: async () => {
    await run.driver.wait(() => run.driver.executeScript('return !!window.DOMPurify'), 20000, 'the sanitiser');
    // Page scripts wait on their own conditions, each with a generous limit.
    await run.driver.manage().setTimeouts({ script: 240000 });
  },
});

const notice = () => js("return document.getElementById('notif').textContent");

async function openBytes(bytes, name) {
  await run.driver.executeAsyncScript(
    `const [data, name, done] = arguments;
     document.getElementById('notif').textContent = '';
     loadFile(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name)); done();`,
    Buffer.from(bytes).toString('base64'),
    name,
  );
}

const openFixture = (relative, name = relative.split('/').pop()) => openBytes(readFileSync(fixture(relative)), name);

async function waitShown(fileName, ready = 'state.totalPages > 0', timeout = 90000) {
  await run.driver.wait(
    () => js(`return state.fileName === arguments[0] && (${ready}) && !document.getElementById('loading').classList.contains('active')`, fileName),
    timeout,
    `${fileName} shown`,
  );
  await clearSavePrompt(run.driver);
}

const textBookReady = "state.txtPages.length > 0 && !!document.querySelector('#txt-viewer .txt-page') && state.nlp !== undefined";
const singlePageReady = "!!document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1";

test('MOBI 6, AZW3 and a code-page-1252 MOBI read as text books with their own titles', { skip }, async (t) => {
  const cases = [
    ['mobi/pride-and-prejudice-pg1342-calibre-mobi6.mobi', 'Pride and Prejudice', 'It is a truth universally acknowledged'],
    ['mobi/pride-and-prejudice-pg1342-calibre-kf8.azw3', 'Pride and Prejudice', 'It is a truth universally acknowledged'],
    ['mobi/libmobi-sample-cp1252-mobi6-palmdoc.mobi', 'Libmobi test sample', 'Libmobi features'],
  ];
  for (const [relative, title, phrase] of cases) {
    await t.test(relative, async () => {
      const name = relative.split('/').pop();
      await openFixture(relative);
      await waitShown(name, textBookReady);
      const book = await js(`return { type: state.fileType, title: state.bookTitle, header: document.getElementById('book-title').textContent,
        pages: state.totalPages, has: state.fullText.includes(arguments[0]),
        mojibake: /â€|\\uFFFD/.test(state.fullText), runTogether: (state.fullText.match(/[a-z][.!?”][A-Z][a-z]/g) || []).length,
        footer: document.querySelector('#txt-viewer .txt-pg-nav span')?.textContent }`, phrase);
      assert.deepEqual([book.type, book.title, book.header, book.has, book.mojibake], ['mobi', title, title, true, false]);
      assert.ok(book.runTogether < 5, `paragraphs run together ${book.runTogether} times`);
      assert.equal(book.footer, `Page 1 of ${book.pages}`);
      if (name.startsWith('pride')) assert.ok(book.pages > 200, `${book.pages} pages`);
    });
  }
  await js('nextPage()');
  assert.equal(await js('return state.currentPage'), 2, 'a MOBI book turns like a TXT book');
});

test('FB2 books: title, sections in order, no cover bytes in the text', { skip }, async () => {
  await openFixture('fb2/pandoc-writer-nested-sections-notes.fb2');
  await waitShown('pandoc-writer-nested-sections-notes.fb2', textBookReady);
  const pandoc = await js(`return { type: state.fileType, title: state.bookTitle,
    order: ['Headers', 'Level 2 with an embedded link', 'Level 3 with emphasis', 'Level 4', 'Level 5'].map((h) => state.fullText.indexOf('\\n' + h + '\\n')) }`);
  assert.deepEqual([pandoc.type, pandoc.title], ['fb2', 'Pandoc Test Suite']);
  assert.ok(pandoc.order.every((at, i) => at > 0 && (i === 0 || at > pandoc.order[i - 1])), `in order: ${pandoc.order}`);

  await openFixture('fb2/pride-and-prejudice-pg1342-calibre-cover.fb2');
  await waitShown('pride-and-prejudice-pg1342-calibre-cover.fb2', textBookReady);
  const pride = await js(`return { title: state.bookTitle, pages: state.totalPages, has: state.fullText.includes('It is a truth universally acknowledged'),
    base64: /[A-Za-z0-9+/]{200}/.test(state.fullText) }`);
  assert.deepEqual([pride.title, pride.has, pride.base64], ['Pride and Prejudice', true, false]);
  assert.ok(pride.pages > 200);
});

// Draws an image (the one on screen, or an archive entry) small and returns its pixels' sum, so two
// images can be compared.
const IMAGE_PRINT = `
  async function print(source) {
    const bitmap = source instanceof Blob ? await createImageBitmap(source) : source;
    const canvas = document.createElement('canvas');
    canvas.width = 24; canvas.height = 24;
    const ctx = canvas.getContext('2d');
    ctx.drawImage(bitmap, 0, 0, 24, 24);
    return Array.from(ctx.getImageData(0, 0, 24, 24).data);
  }
  // Resampling differs a little between an image element and a bitmap: alike means close.
  const alike = (a, b) => !!a && !!b && a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length < 6;
  async function shownPrint() {
    const img = document.querySelector('#txt-viewer img.cbz-page');
    if (!img) return null;
    if (!img.complete) await new Promise((r) => { img.onload = r; img.onerror = r; });
    await img.decode().catch(() => {});
    return print(img);
  }
  async function entryPrint(name) {
    return print(new Blob([await state._cbzZip.file(name).async('uint8array')], { type: 'image/jpeg' }));
  }
  const until = async (check, ms = 60000) => { const end = Date.now() + ms; while (Date.now() < end) { if (await check()) return true; await new Promise((r) => setTimeout(r, 50)); } return false; };
`;

test('CBZ: image pages in natural order, turns and quick turns, the cover on the library card', { skip }, async () => {
  await openFixture('cbz/idpf-haruko-manga-nested-natural-sort.cbz');
  await waitShown('idpf-haruko-manga-nested-natural-sort.cbz', "!!document.querySelector('#txt-viewer img.cbz-page')");
  const opened = await js(`return { type: state.fileType, pages: state.totalPages, title: state.bookTitle, pageTotal: document.getElementById('page-total').textContent,
    names: state._cbzFiles.map((f) => f.name).slice(0, 10), text: state.fullText }`);
  assert.equal(opened.type, 'cbz');
  assert.equal(opened.title, 'Idpf Haruko Manga Nested Natural Sort');
  assert.equal(opened.pageTotal, `/ ${opened.pages}`);
  assert.deepEqual(opened.names, [1, 2, 3, 4, 5].map((n) => `Haruko/Chapter 1/${n}.jpg`).concat([6, 7, 8, 9, 10].map((n) => `Haruko/Chapter 2/${n}.jpg`)));
  assert.equal(opened.text, '');

  const turns = await inPage(
    run.driver,
    `${IMAGE_PRINT}
     const out = {};
     out.first = alike(await shownPrint(), await entryPrint('Haruko/Chapter 1/1.jpg'));
     nextPage();
     await until(async () => state.currentPage === 2 && document.querySelector('#txt-viewer img.cbz-page')?.complete);
     out.second = alike(await shownPrint(), await entryPrint('Haruko/Chapter 1/2.jpg'));
     out.differs = !alike(await entryPrint('Haruko/Chapter 1/1.jpg'), await entryPrint('Haruko/Chapter 1/2.jpg'));
     // Quick turns: the last one asked for wins.
     goToPage(9); goToPage(4); goToPage(7);
     await until(async () => !document.getElementById('loading').classList.contains('active') && document.querySelector('#txt-viewer img.cbz-page')?.complete);
     // The last turn's page is shown once its own image is; a wrong page is reported below.
     await until(async () => state.currentPage === 7 && document.querySelector('#txt-viewer img.cbz-page')?.complete);
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     out.page = state.currentPage;
     out.images = document.querySelectorAll('#txt-viewer img').length;
     out.seventh = alike(await shownPrint(), await entryPrint('Haruko/Chapter 2/7.jpg'));
     goToPage(999);
     // A page turn it started would be under way by the next frames.
     await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
     await until(async () => !document.getElementById('loading').classList.contains('active'));
     out.outside = state.currentPage;
     out.url = document.querySelector('#txt-viewer img.cbz-page').src.slice(0, 5);
     return out;`,
  );
  assert.deepEqual(turns, { first: true, second: true, differs: true, page: 7, images: 1, seventh: true, outside: 7, url: 'blob:' });

  const saved = await inPage(
    run.driver,
    `${IMAGE_PRINT}
     await until(() => !!state._cbzCoverDataUrl);
     showSavePrompt();
     await until(() => document.getElementById('save-prompt').classList.contains('open'));
     document.getElementById('save-btn-local').click();
     await until(() => state._libId && !state._lastPendingSave);
     const record = await libGet(state._libId);
     // The cards show stored covers in the "real" cover mode (the default draws generated art).
     const mode = displaySettings.coverMode;
     displaySettings.coverMode = 'real';
     toggleLibrary();
     await until(() => [...document.querySelectorAll('img.lib-cover-img')].some((img) => img.src === record.cover));
     const onCard = [...document.querySelectorAll('img.lib-cover-img')].some((img) => img.src === record.cover);
     const generated = generateColorCover({ id: record.id, name: record.name, title: record.title, fileType: 'cbz' });
     toggleLibrary();
     displaySettings.coverMode = mode;
     return { thumb: state._cbzCoverDataUrl.slice(0, 23), cover: String(record.cover).slice(0, 23), onCard,
       fromPage: !alike(await print(await (await fetch(record.cover)).blob()), await print(await (await fetch(generated)).blob())) };`,
  );
  assert.deepEqual(saved, { thumb: 'data:image/jpeg;base64,', cover: 'data:image/jpeg;base64,', onCard: true, fromPage: true });
});

async function recordLinks() {
  await js(`window.__opened = []; window.__location = location.href; document.title = 'Tavro';
    TavroNative.openUrl = (url) => { window.__opened.push(url); return Promise.resolve(); };`);
}

const HOSTILE_HTML = `<!doctype html><html><head><meta charset="windows-1252"><title>Hostile \x93Book\x94</title>
<script>document.title = 'pwned'</script></head><body>
<h1 id="top">Top</h1><p onclick="document.title='clicked'">Click me, it\x92s safe.</p>
<p><a id="web" href="https://example.org/x">web</a> <a id="mail" href="mailto:a@example.org">mail</a>
<a id="js" href="javascript:document.title='js'">js</a> <a id="rel" href="other.html">rel</a> <a id="frag" href="#far">frag</a></p>
<img src="https://example.org/track.png" alt="tracker"><iframe src="https://example.org"></iframe>
${'<p>Filler paragraph to make the page long enough to scroll.</p>'.repeat(200)}
<h2 id="far">Far away</h2><p>The end.</p></body></html>`;

test('HTML books: one sanitised page, declared charset, links that never navigate the window', { skip }, async () => {
  await openFixture('html/pride-and-prejudice-pg1342-h.htm');
  await waitShown('pride-and-prejudice-pg1342-h.htm', singlePageReady);
  const pride = await js(`return { type: state.fileType, title: state.bookTitle, pages: state.totalPages, pageTotal: document.getElementById('page-total').textContent,
    has: state.fullText.includes('It is a truth universally acknowledged'), scripts: document.querySelectorAll('#txt-viewer script').length,
    contents: document.querySelectorAll('#toc-list .toc-item').length, analysed: !!state.nlp }`);
  assert.equal(pride.type, 'html');
  assert.match(pride.title, /Pride and Prejudice/);
  assert.deepEqual([pride.pages, pride.pageTotal, pride.has, pride.scripts], [1, '/ 1', true, 0]);
  assert.ok(pride.contents > 60, `${pride.contents} headings listed`);

  await openBytes(Buffer.from(HOSTILE_HTML, 'latin1'), 'hostile.html');
  await waitShown('hostile.html', singlePageReady);
  await recordLinks();
  const shown = await js(`return { title: state.bookTitle, text: state.fullText.includes('it’s safe'), handlers: document.querySelectorAll('#txt-viewer [onclick]').length,
    remote: [...document.querySelectorAll('#txt-viewer [src]')].map((e) => e.getAttribute('src')), iframes: document.querySelectorAll('#txt-viewer iframe').length }`);
  assert.deepEqual(shown, { title: 'Hostile “Book”', text: true, handlers: 0, remote: [], iframes: 0 });
  for (const id of ['web', 'mail', 'js', 'rel']) await js(`document.getElementById('user-content-${id}').click()`);
  await js("document.querySelector('#txt-viewer p').click()");
  await js("document.getElementById('canvas-area').scrollTop = 0; document.getElementById('user-content-frag').click()");
  await run.driver.wait(() => js("return document.getElementById('canvas-area').scrollTop > 500"), 5000, 'the fragment scrolled the viewer');
  const after = await js('return { same: location.href === window.__location, title: document.title, opened: window.__opened }');
  assert.deepEqual(after, { same: true, title: 'Tavro', opened: ['https://example.org/x', 'mailto:a@example.org'] });
});

test('Markdown books: rendered once, no remote image fetched, heading anchors work', { skip }, async () => {
  await openFixture('md/public-apis-README.md');
  await waitShown('public-apis-README.md', singlePageReady);
  await recordLinks();
  const readme = await js(`return { type: state.fileType, title: state.bookTitle, rows: document.querySelectorAll('#txt-viewer table tr').length,
    remoteSrc: [...document.querySelectorAll('#txt-viewer [src]')].filter((e) => /^https?:/.test(e.getAttribute('src'))).length,
    fetched: performance.getEntriesByType('resource').filter((e) => /^https?:/.test(e.name)).length,
    markup: /<\\/?[a-z]+>|\\*\\*|^#/m.test(state.fullText), heading: !!document.querySelector('#txt-viewer h2') }`);
  assert.equal(readme.type, 'md');
  assert.equal(readme.title, 'Public Apis README');
  assert.ok(readme.rows > 1500, `${readme.rows} table rows`);
  assert.deepEqual([readme.remoteSrc, readme.fetched, readme.markup, readme.heading], [0, 0, false, true]);
  const anchor = await js(`const link = [...document.querySelectorAll('#txt-viewer a[href^="#"]')].find((a) => a.getAttribute('href').length > 3);
    const target = document.getElementById('user-content-' + decodeURIComponent(link.getAttribute('href').slice(1)));
    document.getElementById('canvas-area').scrollTop = 0;
    link.click();
    return { href: link.getAttribute('href'), found: !!target };`);
  assert.equal(anchor.found, true, `a heading for ${anchor.href}`);
  await run.driver.wait(() => js("return document.getElementById('canvas-area').scrollTop > 0"), 5000, 'the anchor scrolled');
  assert.equal(await js('return location.href === window.__location'), true);

  await openFixture('md/pandoc-testsuite.md');
  await waitShown('pandoc-testsuite.md', singlePageReady);
  const pandoc = await js("return { headings: document.querySelectorAll('#txt-viewer h1, #txt-viewer h2').length, code: document.querySelectorAll('#txt-viewer pre code').length, scripts: document.querySelectorAll('#txt-viewer script').length }");
  assert.ok(pandoc.headings > 5 && pandoc.code > 3, JSON.stringify(pandoc));
  assert.equal(pandoc.scripts, 0);
});

function patched(relative, edit) {
  const bytes = Uint8Array.from(readFileSync(fixture(relative)));
  edit(new DataView(bytes.buffer), bytes);
  return bytes;
}

// The first record's offset, from the PalmDB record table.
const record0 = (dv) => dv.getUint32(78);

test('malformed files give their message and leave the open book on screen', { skip }, async (t) => {
  await openFixture('fb2/pandoc-writer-nested-sections-notes.fb2', 'keeper.fb2');
  await waitShown('keeper.fb2', textBookReady);
  const mobi = 'mobi/libmobi-sample-cp1252-mobi6-palmdoc.mobi';
  const png = readFileSync(fixture('malformed/png-named-as.pdf'));
  const encryptedCbz = patched('cbz/comicbox-captain-science-001-nested-folder-xml.cbz', (dv, bytes) => {
    for (let at = 0; at + 4 <= bytes.length; at += 1) if (dv.getUint32(at, true) === 0x02014b50) dv.setUint16(at + 8, dv.getUint16(at + 8, true) | 1, true);
  });
  const cases = [
    ['no-images.cbz', readFileSync(fixture('malformed/no-images-haruko.cbz')), /^No images found in CBZ$/],
    ['encrypted.cbz', encryptedCbz, /^CBZ error: the archive is encrypted/],
    ['half.cbz', readFileSync(fixture('cbz/comicbox-captain-science-001-nested-folder-xml.cbz')).subarray(0, 5000), /^CBZ error: not a readable CBZ archive/],
    ['truncated.epub', readFileSync(fixture('malformed/truncated-half-idpf-wasteland.epub')), /^EPUB error: not a readable EPUB archive/],
    ['short.mobi', readFileSync(fixture(mobi)).subarray(0, 60), /^MOBI error: the file is too short/],
    ['cut.mobi', readFileSync(fixture(mobi)).subarray(0, 200), /^MOBI error: the file is truncated/],
    ['huff.azw', patched(mobi, (dv) => dv.setUint16(record0(dv), 17480)), /^MOBI error: unsupported compression \(HUFF\/CDIC\)$/],
    ['drm.azw3', patched(mobi, (dv) => dv.setUint16(record0(dv) + 12, 2)), /^MOBI error: DRM-protected books cannot be opened$/],
    ['png.mobi', png, /^MOBI error: /],
    ['not-xml.fb2', Buffer.from('This is not XML at all & never was'), /^FB2 error: not a valid FB2 \(XML\) file$/],
    ['png.fb2', png, /^FB2 error: not a valid FB2 \(XML\) file$/],
    ['png.html', png, /^HTML error: the file is not text$/],
    ['png.md', png, /^Markdown error: the file is not text$/],
    ['legacy.doc', readFileSync(fixture('malformed/textract-raw_text-legacy-word97.doc')), /^Legacy \.doc files are not supported/],
  ];
  for (const [name, bytes, message] of cases) {
    await t.test(name, async () => {
      await openBytes(bytes, name);
      await run.driver.wait(async () => message.test(await notice()), 20000, `${name}: ${message}`);
      const after = await js(`return { file: state.fileName, title: state.bookTitle, pages: state.txtPages.length, shown: !!document.querySelector('#txt-viewer .txt-page'),
        drop: !document.getElementById('drop-zone').classList.contains('hidden'), loading: document.getElementById('loading').classList.contains('active') }`);
      assert.deepEqual(after, { file: 'keeper.fb2', title: 'Pandoc Test Suite', pages: after.pages, shown: true, drop: false, loading: false });
      assert.ok(after.pages > 0);
    });
  }
});

test('a dropped Markdown file opens', { skip }, async () => {
  const dropped = await js(`const transfer = new DataTransfer();
    transfer.items.add(new File(['# Dropped Heading\\n\\nSome *dropped* words.'], 'dropped-notes.md'));
    const event = new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true });
    document.getElementById('canvas-area').dispatchEvent(event);
    return event.defaultPrevented;`);
  assert.equal(dropped, true);
  await waitShown('dropped-notes.md', singlePageReady);
  assert.equal(await js("return document.querySelector('#txt-viewer h1').textContent"), 'Dropped Heading');
});

test('an AZW3 named on the command line opens in the reader', { skip }, async (t) => {
  const path = fixture('mobi/pride-and-prejudice-pg1342-calibre-kf8.azw3');
  const launched = await startProgram({ args: [path] });
  t.after(() => launched.quit().then(() => launched.profile.remove()));
  await launched.waitForPage();
  await launched.driver.wait(
    () => launched.driver.executeScript("return window.state && state.fileName === 'pride-and-prejudice-pg1342-calibre-kf8.azw3' && state.txtPages.length > 200"),
    90000,
  );
  assert.equal(await launched.driver.executeScript('return state.bookTitle'), 'Pride and Prejudice');
});

test('EPUB sections link the reading-system stylesheets from the program itself', { skip }, async () => {
  await openFixture('epub/epubjs-alice-without-cover-minimal.epub');
  await run.driver.wait(() => js("return !!state.epubRendition && (state.epubRendition.getContents() || []).some((c) => c.document && c.document.querySelector('link[data-readium]'))"), 60000, 'a styled section');
  const sheets = await inPage(
    run.driver,
    `const doc = state.epubRendition.getContents().find((c) => c.document.querySelector('link[data-readium]')).document;
     const links = [...doc.querySelectorAll('link[data-readium]')];
     const end = Date.now() + 10000;
     while (Date.now() < end && links.some((l) => !l.sheet)) await new Promise((r) => setTimeout(r, 50));
     return links.map((l) => ({ role: l.dataset.readium, own: l.href.startsWith(location.origin + '/readium-css/'), loaded: !!l.sheet && l.sheet.cssRules.length > 0 }));`,
  );
  assert.deepEqual(sheets, ['before', 'default', 'after'].map((role) => ({ role, own: true, loaded: true })));
});
