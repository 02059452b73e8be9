// EPUB content as books in the wild carry it, each in a small book built here: SVG and image
// sections and manifest fallbacks in the spine, remote resources that must never be fetched,
// addresses from the archive root or climbing past it, the section's own style and language,
// obfuscated fonts, image-only contents entries, lenient EPUB 2 markup, a spine item listed twice,
// archive entries that inflate past what their headers declare, and each section's markup parsed
// once for every display.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateRawSync } from 'node:zlib';
import JSZip from 'jszip';
import { By, Key } from 'selenium-webdriver';
import { openInPage, clearSavePrompt, projectRoot } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { FRAME, sectionSettled as epubSectionSettled, clickNext as clickNextPage } from './epub-view.js';
import { writeEpub, xhtml, prose, solidPng, idpfObfuscate, adobeObfuscate, lieAboutSize } from './epub-builder.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-epub-content-e2e-'));

const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

const notice = () => js("return document.getElementById('notif')?.textContent ?? ''");

// Opens a built book and waits until its first section shows `marker` (in text or markup).
async function open(path, marker) {
  await openInPage(run.driver, path);
  const name = path.split('/').pop();
  await run.driver.wait(
    () =>
      js(
        `const doc = ${FRAME}?.contentDocument;
         return state.fileName === arguments[0] && !!doc && doc.documentElement.outerHTML.includes(arguments[1])
           && !document.getElementById('loading').classList.contains('active');`,
        name,
        marker,
      ),
    40000,
    `first section of ${name} with "${marker}"`,
  );
  await clearSavePrompt(run.driver);
}

async function waitForMarkup(marker, timeout = 30000) {
  await run.driver.wait(
    () => js(`return (${FRAME}?.contentDocument?.documentElement?.outerHTML || '').includes(arguments[0])`, marker),
    timeout,
    `section with "${marker}"`,
  );
}

// The page counter follows the section's relocation, which can come a moment after the section's
// markup is in its frame.
async function pageCounted(page) {
  await run.driver.wait(() => js('return state.currentPage === arguments[0]', page), 20000, `page ${page} counted`).catch(() => {});
}

const clickNext = () => clickNextPage(run.driver);
const sectionSettled = () => epubSectionSettled(run.driver);

test('SVG sections, image items and manifest fallbacks are pages; an unshowable item is passed over with a notice', async () => {
  const svg = `<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="300" height="200" viewBox="0 0 300 200" onload="top.__ran=(top.__ran||[]).concat('svg-onload')"><script>top.__ran=(top.__ran||[]).concat('svg-script')</script><rect id="cover-rect" width="300" height="200" fill="#2a7"/><text x="20" y="100">Vector cover page</text></svg>`;
  const path = await writeEpub(work, 'spine-kinds.epub', {
    manifest: [
      { id: 'cover', href: 'cover.svg', type: 'image/svg+xml', body: svg },
      { id: 'plate', href: 'images/plate.png', type: 'image/png', body: solidPng(40, 30) },
      { id: 'odd', href: 'odd.dtb', type: 'application/x-dtbook+xml', fallback: 'odd-html', body: '<dtbook>not shown</dtbook>' },
      { id: 'odd-html', href: 'odd.xhtml', type: 'application/xhtml+xml', body: xhtml('Fallback', `<p>${prose('Fallbackwords')}</p>`) },
      { id: 'blob', href: 'data.bin', type: 'application/octet-stream', body: 'binary stuff' },
      { id: 'end', href: 'end.xhtml', type: 'application/xhtml+xml', body: xhtml('End', `<p>${prose('Endwords')}</p>`) },
      { id: 'nav', href: 'nav.xhtml', type: 'application/xhtml+xml', properties: 'nav', body: xhtml('Nav', '<nav epub:type="toc"><ol><li><a href="end.xhtml">End</a></li></ol></nav>') },
    ],
    spine: ['cover', 'plate', 'odd', 'blob', 'end'],
  });
  await js('window.__ran = []');
  await open(path, 'cover-rect');
  const first = await js(`const doc = ${FRAME}.contentDocument;
    const svg = doc.querySelector('svg');
    return { pages: state.totalPages, page: state.currentPage, svg: !!svg, onload: svg?.hasAttribute('onload'),
      scripts: doc.querySelectorAll('script').length, text: doc.body.textContent.includes('Vector cover page') }`);
  assert.deepEqual(first, { pages: 5, page: 1, svg: true, onload: false, scripts: 0, text: true });

  await clickNext();
  await run.driver.wait(() => js(`const img = ${FRAME}?.contentDocument?.querySelector('img'); return state.currentPage === 2 && !!img && img.complete && img.naturalWidth === 40`), 20000, 'the image page');

  await clickNext();
  await waitForMarkup('Fallbackwords');
  await pageCounted(3);
  assert.equal(await js('return state.currentPage'), 3);

  await clickNext();
  await run.driver.wait(() => js('return state.currentPage === 4'), 20000, 'the unshowable item has its page');
  await run.driver.wait(async () => (await notice()).includes('cannot be shown'), 10000, 'a notice for the unshowable item');

  await clickNext();
  await waitForMarkup('Endwords');
  await pageCounted(5);
  assert.equal(await js('return state.currentPage'), 5);
  assert.deepEqual(await js('return window.__ran'), []);
});

test('a book names remote stylesheets, images, media and fonts: nothing is fetched, its own resources show', async (t) => {
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end('x');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const remote = `http://127.0.0.1:${server.address().port}`;
  const body = `<h1>Remote section</h1>
    <p><img id="local" src="images/dot.png" alt="own"/></p>
    <p><img id="far" src="${remote}/image.png" alt="far"/><img srcset="${remote}/srcset.png 2x" src="images/dot.png" alt="set"/></p>
    <audio src="${remote}/sound.mp3" preload="auto"></audio>
    <video src="${remote}/film.mp4" poster="${remote}/poster.png" preload="auto"><source src="${remote}/source.mp4"/></video>
    <p style="background-image: url('${remote}/inline.png')">Styled inline.</p>
    <svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><image width="10" height="10" xlink:href="${remote}/svg-image.png"/></svg>
    <p class="face">Font text ${prose('Remotewords', 2)}</p>
    <p><a id="outside" href="${remote}/page.html">A link out</a></p>`;
  const head = `<link rel="stylesheet" href="${remote}/remote.css"/><link rel="stylesheet" href="css/own.css"/>
    <style>@import url("${remote}/imported.css"); @font-face { font-family: FarFace; src: url(${remote}/font.woff2); } p.face { font-family: FarFace; }</style>`;
  const path = await writeEpub(work, 'remote.epub', {
    manifest: [
      { id: 's1', href: 'remote.xhtml', type: 'application/xhtml+xml', body: xhtml('Remote', body, { head }) },
      { id: 'css', href: 'css/own.css', type: 'text/css', body: `@import "${remote}/css-import.css"; h1 { background: url(${remote}/css-bg.png); text-indent: 11px; }` },
      { id: 'dot', href: 'images/dot.png', type: 'image/png', body: solidPng() },
    ],
    spine: ['s1'],
  });
  await open(path, 'Remote section');
  await sectionSettled();
  const seen = await js(`const doc = ${FRAME}.contentDocument;
    return { local: doc.getElementById('local').naturalWidth, indent: getComputedStyle(doc.querySelector('h1')).textIndent,
      link: doc.getElementById('outside').getAttribute('href') }`);
  assert.deepEqual(requests, [], `fetched: ${requests.join(', ')}`);
  assert.equal(seen.local, 6, 'the book’s own image shows');
  assert.equal(seen.indent, '11px', 'the book’s own stylesheet applies');
  assert.equal(seen.link, `${remote}/page.html`, 'a link the user may click stays');
});

test('addresses from the archive root or climbing past it resolve inside the archive', async () => {
  const body = `<h1>Rooted section</h1>
    <p><img id="rooted" src="/OEBPS/images/dot.png" alt="rooted"/></p>
    <p><img id="climbing" src="../../../../../OEBPS/images/dot.png" alt="climbing"/></p>
    <p class="styled">${prose('Rootedwords', 2)}</p>`;
  const path = await writeEpub(work, 'rooted.epub', {
    manifest: [
      { id: 's1', href: 'text/rooted.xhtml', type: 'application/xhtml+xml', body: xhtml('Rooted', body, { head: '<link rel="stylesheet" href="/OEBPS/styles/s.css"/><link rel="stylesheet" href="../../../../OEBPS/styles/t.css"/>' }) },
      { id: 'css1', href: 'styles/s.css', type: 'text/css', body: 'p.styled { text-indent: 37px; }' },
      { id: 'css2', href: 'styles/t.css', type: 'text/css', body: 'h1 { text-indent: 13px; }' },
      { id: 'dot', href: 'images/dot.png', type: 'image/png', body: solidPng() },
    ],
    spine: ['s1'],
  });
  await open(path, 'Rooted section');
  await sectionSettled();
  const seen = await js(`const doc = ${FRAME}.contentDocument;
    return { rooted: doc.getElementById('rooted').naturalWidth, climbing: doc.getElementById('climbing').naturalWidth,
      p: getComputedStyle(doc.querySelector('p.styled')).textIndent, h1: getComputedStyle(doc.querySelector('h1')).textIndent }`);
  assert.deepEqual(seen, { rooted: 6, climbing: 6, p: '37px', h1: '13px' });
});

test('a section keeps the style on its html and body, and xml:lang sets the language', async () => {
  const path = await writeEpub(work, 'styled-root.epub', {
    manifest: [
      {
        id: 's1',
        href: 'vertical.xhtml',
        type: 'application/xhtml+xml',
        body: xhtml('Vertical', `<p id="de-text">${prose('Vertikalwörter', 2)}</p><p xml:lang="el">Ελληνικά</p>`, {
          htmlAttrs: 'xml:lang="ja" style="writing-mode: vertical-rl"',
          bodyAttrs: 'xml:lang="de" style="letter-spacing: 3px; onclick: x"',
        }),
      },
    ],
    spine: ['s1'],
  });
  await open(path, 'Vertikalwörter');
  const seen = await js(`const doc = ${FRAME}.contentDocument;
    return { mode: getComputedStyle(doc.documentElement).writingMode, htmlLang: doc.documentElement.lang, bodyLang: doc.body.lang,
      spacing: getComputedStyle(doc.body).letterSpacing, german: !!doc.querySelector('p:lang(de)'), greek: !!doc.querySelector('p:lang(el)') }`);
  assert.deepEqual(seen, { mode: 'vertical-rl', htmlLang: 'ja', bodyLang: 'de', spacing: '3px', german: true, greek: true });
});

test('fonts obfuscated by the IDPF and the Adobe schemes are undone', async () => {
  const identifier = 'urn:uuid:12345678-9abc-def0-1234-56789abcdef0';
  const font = readFileSync(join(projectRoot, 'interface/node_modules/@fontsource/lora/files/lora-latin-400-normal.woff2'));
  const encryption = `<?xml version="1.0"?><encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container" xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
    <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/><enc:CipherData><enc:CipherReference URI="OEBPS/fonts/idpf.woff2"/></enc:CipherData></enc:EncryptedData>
    <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://ns.adobe.com/pdf/enc#RC"/><enc:CipherData><enc:CipherReference URI="OEBPS/fonts/adobe.woff2"/></enc:CipherData></enc:EncryptedData>
  </encryption>`;
  const css = `@font-face { font-family: "IdpfFace"; src: url(../fonts/idpf.woff2) format("woff2"); }
    @font-face { font-family: "AdobeFace"; src: url(../fonts/adobe.woff2) format("woff2"); }
    p.idpf { font-family: "IdpfFace"; } p.adobe { font-family: "AdobeFace"; }`;
  const path = await writeEpub(work, 'fonts.epub', {
    identifier,
    manifest: [
      { id: 's1', href: 'text/fonts.xhtml', type: 'application/xhtml+xml', body: xhtml('Fonts', `<p class="idpf">${prose('Fontwords', 2)}</p><p class="adobe">Adobe face text</p>`, { head: '<link rel="stylesheet" href="../css/fonts.css"/>' }) },
      { id: 'css', href: 'css/fonts.css', type: 'text/css', body: css },
      { id: 'f1', href: 'fonts/idpf.woff2', type: 'font/woff2', body: idpfObfuscate(font, identifier) },
      { id: 'f2', href: 'fonts/adobe.woff2', type: 'font/woff2', body: adobeObfuscate(font, identifier) },
    ],
    spine: ['s1'],
    files: { 'META-INF/encryption.xml': encryption },
  });
  await open(path, 'Fontwords');
  const faces = await run.driver.executeAsyncScript(`const done = arguments[0];
    const doc = ${FRAME}.contentDocument;
    const wanted = ['IdpfFace', 'AdobeFace'];
    const settle = () => {
      const list = [...doc.fonts].filter((f) => wanted.includes(f.family.replace(/"/g, '')));
      if (list.length < 2) return setTimeout(settle, 50);
      Promise.allSettled(list.map((f) => f.load())).then(() => done(Object.fromEntries(list.map((f) => [f.family.replace(/"/g, ''), f.status]))));
    };
    settle();`);
  assert.deepEqual(faces, { IdpfFace: 'loaded', AdobeFace: 'loaded' });
});

test('a contents entry that is only an image is labelled by its alt, else its title', async () => {
  const nav = xhtml('Nav', `<nav epub:type="toc"><ol>
    <li><a href="one.xhtml"><img src="images/dot.png" alt="Chapter One"/></a></li>
    <li><a href="two.xhtml"><img src="images/dot.png" title="Chapter Two"/></a></li>
    <li><a href="three.xhtml">Chapter Three</a></li></ol></nav>`);
  const path = await writeEpub(work, 'image-toc.epub', {
    manifest: [
      { id: 'nav', href: 'nav.xhtml', type: 'application/xhtml+xml', properties: 'nav', body: nav },
      { id: 'one', href: 'one.xhtml', type: 'application/xhtml+xml', body: xhtml('1', `<p>${prose('Onewords')}</p>`) },
      { id: 'two', href: 'two.xhtml', type: 'application/xhtml+xml', body: xhtml('2', `<p>${prose('Twowords')}</p>`) },
      { id: 'three', href: 'three.xhtml', type: 'application/xhtml+xml', body: xhtml('3', `<p>${prose('Threewords')}</p>`) },
      { id: 'dot', href: 'images/dot.png', type: 'image/png', body: solidPng() },
    ],
    spine: ['one', 'two', 'three'],
  });
  await open(path, 'Onewords');
  await run.driver.wait(() => js("return document.querySelectorAll('#toc-list .toc-item').length === 3"), 20000, 'contents listed');
  const labels = await js("return [...document.querySelectorAll('#toc-list .toc-item')].map((e) => e.textContent)");
  assert.deepEqual(labels, ['Chapter One', 'Chapter Two', 'Chapter Three']);
  await run.driver.wait(() => js('return state.chapterTexts.length === 3'), 30000, 'chapters');
  assert.deepEqual(await js('return state.chapterTexts.map((c) => c.title)'), ['Chapter One', 'Chapter Two', 'Chapter Three']);
});

test('an EPUB 2 with lenient markup gives the text of every section', async () => {
  // Entities XML does not know, unclosed tags and stray ampersands: the markup of many real books.
  const lenient = (word) => `<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>${word}</title></head>
<body><p>${word}&nbsp;opens the poem &mdash; with leaves<br>and grass & more<p>${prose(word, 3)}</body></html>`;
  const ncx = `<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head><meta name="dtb:uid" content="lg"/></head><docTitle><text>Leaves</text></docTitle>
    <navMap><navPoint id="n1" playOrder="1"><navLabel><text>First</text></navLabel><content src="one.xhtml"/></navPoint>
    <navPoint id="n2" playOrder="2"><navLabel><text>Second</text></navLabel><content src="two.xhtml"/></navPoint></navMap></ncx>`;
  const path = await writeEpub(work, 'lenient.epub', {
    version: '2.0',
    ncx,
    extraMetadata: '<meta name="cover" content="coverimg"/>',
    manifest: [
      { id: 'coverimg', href: 'cover.png', type: 'image/png', body: solidPng() },
      { id: 'title', href: 'title.xhtml', type: 'application/xhtml+xml', body: xhtml('Title', `<p>${prose('Grasstitle')}</p>`) },
      { id: 'one', href: 'one.xhtml', type: 'application/xhtml+xml', body: lenient('Grassfirst') },
      { id: 'two', href: 'two.xhtml', type: 'application/xhtml+xml', body: lenient('Grasssecond') },
    ],
    spine: ['title', 'one', 'two'],
  });
  await open(path, 'Grasstitle');
  // The well-formed title page gives its text; the lenient sections must give theirs too.
  await run.driver.wait(() => js('return state.fullText.length > 0'), 40000, 'text');
  await run.driver.wait(() => js('return state.chapterTexts.length === 3'), 20000, 'three chapters of text');
  const text = await js('return state.fullText');
  assert.match(text, /Grasstitle/);
  assert.match(text, /Grassfirst opens the poem — with leaves/);
  assert.match(text, /Grasssecond/);
  assert.doesNotMatch(text, /error/i);
});

test('a spine item listed twice: each position is its own page for the counter, Next and go-to-page', async () => {
  const path = await writeEpub(work, 'twice.epub', {
    manifest: [
      { id: 'a', href: 'a.xhtml', type: 'application/xhtml+xml', body: xhtml('A', `<p>${prose('Alphawords')}</p>`) },
      { id: 'b', href: 'b.xhtml', type: 'application/xhtml+xml', body: xhtml('B', `<p>${prose('Betawords')}</p>`) },
      { id: 'c', href: 'c.xhtml', type: 'application/xhtml+xml', body: xhtml('C', `<p>${prose('Gammawords')}</p>`) },
    ],
    spine: ['a', 'b', 'a', 'c'],
  });
  await open(path, 'Alphawords');
  const counter = () => js("return [state.currentPage, document.getElementById('page-input').value]");
  assert.deepEqual(await counter(), [1, '1']);
  for (const [page, word] of [[2, 'Betawords'], [3, 'Alphawords'], [4, 'Gammawords']]) {
    await clickNext();
    await waitForMarkup(word);
    await run.driver.wait(async () => (await counter())[0] === page, 10000, `page ${page}`);
    assert.deepEqual(await counter(), [page, String(page)]);
  }
  // Go to page 1 by the page box, as the user types it: the first copy, page 1.
  const box = await run.driver.findElement(By.id('page-input'));
  await box.clear();
  await box.sendKeys('1', Key.ENTER);
  await waitForMarkup('Alphawords');
  await run.driver.wait(async () => (await counter())[0] === 1, 10000, 'page 1 by the page box');
  await box.clear();
  await box.sendKeys('3', Key.ENTER);
  await run.driver.wait(async () => (await counter())[0] === 3, 10000, 'page 3 by the page box');
  assert.deepEqual(await counter(), [3, '3']);
});

test('a section shown is parsed once: its resources, its sanitising and the text extraction share the parse', async () => {
  const section = (word) => xhtml(word, `<p>${prose(word)}</p><img src="dot.png" alt=""/>`, { bodyAttrs: `data-probe="${word}"` });
  const path = await writeEpub(work, 'parsed-once.epub', {
    manifest: [
      { id: 'one', href: 'one.xhtml', type: 'application/xhtml+xml', body: section('Parsedone') },
      { id: 'two', href: 'two.xhtml', type: 'application/xhtml+xml', body: section('Parsedtwo') },
      { id: 'dot', href: 'dot.png', type: 'image/png', body: solidPng() },
    ],
    spine: ['one', 'two'],
  });
  // Counts every parse of a whole section: the body's own attributes are in none of the pieces the
  // sanitiser parses.
  await js(`const original = DOMParser.prototype.parseFromString;
    window.__sectionParses = { original, count: {} };
    DOMParser.prototype.parseFromString = function (text, type) {
      const probe = /data-probe="(\\w+)"/.exec(String(text));
      if (probe) window.__sectionParses.count[probe[1]] = (window.__sectionParses.count[probe[1]] || 0) + 1;
      return original.call(this, text, type);
    };`);
  const parses = () => js('return { ...window.__sectionParses.count }');
  try {
    await open(path, 'Parsedone');
    await run.driver.wait(() => js('return state.chapterTexts.length === 2'), 30000, 'the text of both sections');
    // The first section was read for its display; its text came from the same document.
    assert.equal((await parses()).Parsedone, 1);
    const shown = () =>
      js(`const doc = ${FRAME}.contentDocument;
        return [doc.head.firstElementChild?.getAttribute('http-equiv'), doc.querySelector('img')?.getAttribute('src')?.slice(0, 5)];`);
    assert.deepEqual(await shown(), ['Content-Security-Policy', 'blob:']);
    // The text extraction let go of every section it read: a later display reads it once more.
    for (const [turn, word] of [[clickNext, 'Parsedtwo'], [() => run.driver.findElement(By.css('button[aria-label="Previous page"]')).click(), 'Parsedone']]) {
      const before = (await parses())[word] || 0;
      await turn();
      await waitForMarkup(word);
      await sectionSettled();
      assert.equal(((await parses())[word] || 0) - before, 1, `${word} shown again`);
      assert.deepEqual(await shown(), ['Content-Security-Policy', 'blob:']);
    }
  } finally {
    await js('if (window.__sectionParses) DOMParser.prototype.parseFromString = window.__sectionParses.original; delete window.__sectionParses;');
  }
});

// A deflated entry of `inflated` bytes of zeros, its headers claiming `declared` bytes.
async function lyingZip(entries, name, inflated, declared) {
  const zip = new JSZip();
  for (const [entryName, body, options] of entries) zip.file(entryName, body, options);
  zip.file(name, Buffer.alloc(inflated), { compression: 'DEFLATE', compressionOptions: { level: 9 } });
  const bytes = await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' });
  return lieAboutSize(bytes, name, declared);
}

test('an archive entry that inflates past its declared size is refused with a message (CBZ and EPUB)', async () => {
  // 12 MiB of zeros deflate to about 12 KB; the headers say 3 KB.
  const inflated = 12 * 1024 * 1024;
  assert.ok(deflateRawSync(Buffer.alloc(inflated), { level: 9 }).length < 16 * 1024);
  const cbz = join(work, 'lying.cbz');
  writeFileSync(cbz, await lyingZip([['page1.png', solidPng(20, 20)]], 'page2.png', inflated, 3000));
  await openInPage(run.driver, cbz);
  await run.driver.wait(() => js("return state.fileType === 'cbz' && state.totalPages === 2 && !!document.querySelector('#txt-viewer img')"), 20000, 'the comic opened');
  await clearSavePrompt(run.driver);
  await clickNext();
  await run.driver.wait(async () => /^CBZ error: .*page2\.png unpacks to more than its archive declares/.test(await notice()), 20000, 'the CBZ refusal');
  assert.equal(await js('return state.currentPage'), 1);

  const epubParts = [
    ['mimetype', 'application/epub+zip', { compression: 'STORE' }],
    ['META-INF/container.xml', '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>'],
    ['OEBPS/content.opf', `<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">lying</dc:identifier><dc:title>Lying</dc:title></metadata>
      <manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/><item id="b" href="b.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/><itemref idref="b"/></spine></package>`],
    ['OEBPS/a.xhtml', xhtml('A', `<p>${prose('Honestwords')}</p>`)],
  ];
  const epub = join(work, 'lying.epub');
  writeFileSync(epub, await lyingZip(epubParts, 'OEBPS/b.xhtml', inflated, 3000));
  await open(epub, 'Honestwords');
  await clickNext();
  await run.driver.wait(async () => /^EPUB error: .*b\.xhtml unpacks to more than its archive declares/.test(await notice()), 20000, 'the EPUB refusal');
  assert.equal(await js('return state.currentPage'), 1);
});
