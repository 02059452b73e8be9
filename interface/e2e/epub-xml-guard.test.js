// EPUBs whose XML hides entity declarations from a quick look (behind a processing instruction
// holding a bracket, or in a picture written in UTF-16), met in the real window: each is refused or
// passed over with a clear message while the page stays usable, and the rest of the book opens. A
// book written in UTF-16 throughout opens and shows its own words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import JSZip from 'jszip';
import { startReader, openInPage, clearSavePrompt, RECORD_NOTICES } from './harness.js';
import { writeEpub, xhtml, prose } from './epub-builder.js';

const WEB_PROCESS_BOUND_BYTES = 1.5 * 1024 ** 3;

// Nine levels of ten, behind a processing instruction whose "]" ends a naive reading of the subset.
function hiddenLaughs(root) {
  const entities = ['<!ENTITY l0 "ha">'].concat(Array.from({ length: 9 }, (_, i) => `<!ENTITY l${i + 1} "${`&l${i};`.repeat(10)}">`));
  return `<!DOCTYPE ${root} [<?x ]?>\n${entities.join('\n')}\n]>\n`;
}

function utf16(text, bigEndian = false) {
  const le = Buffer.from(`\uFEFF${text}`, 'utf16le');
  return bigEndian ? le.swap16() : le;
}

function childPids(pid) {
  return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
}
const comm = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8');
function webProcessBytes(run) {
  const program = childPids(run.driverPid).find((pid) => comm(pid).startsWith('tavro'));
  let total = 0;
  for (const pid of childPids(program).filter((p) => comm(p).startsWith('WebKitWebProces'))) {
    const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    total += rss ? Number(rss[1]) * 1024 : 0;
  }
  return total;
}

const shownText = "return document.querySelector('#epub-container iframe')?.contentDocument?.body?.textContent || ''";
const sawNotice = async (driver, text) => (await driver.executeScript('return window.__notices || []')).includes(text);

async function rewrite(path, out, change) {
  const zip = await JSZip.loadAsync(readFileSync(path));
  await change(zip);
  writeFileSync(out, await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }));
  return out;
}

test('entity declarations hidden behind a processing instruction or a UTF-16 picture are refused; the page stays usable and the rest opens', { timeout: 300000 }, async (t) => {
  const work = mkdtempSync(join(tmpdir(), 'tavro-xml-guard-'));
  const svgBomb = utf16(`<?xml version="1.0" encoding="UTF-16"?>${hiddenLaughs('svg').replace('<?x ]?>', '')}<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><text y="15">&l9;</text></svg>`, true);
  const book = await writeEpub(work, 'hidden-laughs.epub', {
    manifest: [
      { id: 'plain', href: 'plain.xhtml', type: 'application/xhtml+xml', body: xhtml('Plain', `<h1>The plain part</h1><p>${prose('Plainwords')}</p><p><img id="pic" src="pic.svg" alt="picture"/></p>`) },
      { id: 'laughs', href: 'laughs.xhtml', type: 'application/xhtml+xml', body: xhtml('Laughs', '<p>&l9;</p>').replace('?>\n', `?>\n${hiddenLaughs('html')}`) },
      { id: 'pic', href: 'pic.svg', type: 'image/svg+xml', body: svgBomb },
    ],
    spine: ['plain', 'laughs'],
    version: '2.0',
    ncx: `<?xml version="1.0"?>\n${hiddenLaughs('ncx')}<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap><navPoint id="n1"><navLabel><text>&l9;</text></navLabel><content src="plain.xhtml"/></navPoint></navMap></ncx>`,
  });
  assert.ok(statSync(book).size < 8192, 'the bombs stay small on disk');
  const packageBomb = await rewrite(book, join(work, 'hidden-package.epub'), async (zip) => {
    const opf = await zip.file('OEBPS/content.opf').async('string');
    zip.file('OEBPS/content.opf', opf.replace('?>', `?>\n${hiddenLaughs('package')}`).replace('<dc:language>en</dc:language>', '<dc:language>en&l9;</dc:language>'));
  });
  const containerBomb = await rewrite(book, join(work, 'hidden-container.epub'), async (zip) => {
    const container = await zip.file('META-INF/container.xml').async('string');
    zip.file('META-INF/container.xml', container.replace('?>', `?>\n${hiddenLaughs('container')}`).replace('<rootfiles>', '<rootfiles>&l9;'));
  });

  // The book is named on the command line, as a file manager hands it over.
  const run = await startReader({ args: [book] });
  t.after(() => run.quit().then(() => { run.profile.remove(); rmSync(work, { recursive: true, force: true }); }));
  const { driver } = run;
  const js = (script) => driver.executeScript(script);
  await js(RECORD_NOTICES);
  await driver.wait(() => js("return state.fileName === 'hidden-laughs.epub' && state.totalPages === 2 && state.fullText.includes('Plainwords') && !document.getElementById('loading').classList.contains('active')"), 120000, 'the book read');
  assert.match(await js(shownText), /The plain part/);
  // The picture declaring entities is never drawn; the section around it is.
  // Read in the same call as the wait: the renderer may replace the section's frame in between.
  const pictureWidth = await driver.wait(
    () => js("const img = document.querySelector('#epub-container iframe')?.contentDocument?.getElementById('pic'); return img?.complete ? String(img.naturalWidth) : null"),
    30000,
    'the picture settled',
  );
  assert.equal(pictureWidth, '0');
  assert.ok(webProcessBytes(run) < WEB_PROCESS_BOUND_BYTES, `web process within ${WEB_PROCESS_BOUND_BYTES} bytes`);
  await clearSavePrompt(driver);
  await driver.findElement(By.css('button[aria-label="Next page"]')).click();
  await driver.wait(() => sawNotice(driver, 'This part of the book (laughs.xhtml) cannot be shown — it was passed over'), 30000, 'the section passed over');
  await driver.wait(async () => /cannot be shown/.test(await js(shownText)), 30000, 'the page saying so');
  assert.ok(webProcessBytes(run) < WEB_PROCESS_BOUND_BYTES);

  for (const [path, message] of [
    [packageBomb, 'EPUB error: the package document declares entities of its own (a DTD); it was not read'],
    [containerBomb, 'EPUB error: container.xml declares entities of its own (a DTD); it was not read'],
  ]) {
    await openInPage(driver, path);
    await driver.wait(() => sawNotice(driver, message), 30000, message);
    assert.ok(webProcessBytes(run) < WEB_PROCESS_BOUND_BYTES);
  }
  // The page still answers: the book opens again.
  await openInPage(driver, book);
  await driver.wait(() => js("return state.fileName === 'hidden-laughs.epub' && state.fullText.includes('Plainwords') && !document.getElementById('loading').classList.contains('active')"), 60000, 'the book opened again');
});

test('an EPUB whose package document and sections are UTF-16 opens and shows its own words', { timeout: 240000 }, async (t) => {
  const work = mkdtempSync(join(tmpdir(), 'tavro-utf16-epub-'));
  const words = 'Żółte słowa, ĉiu ŝtono — written wide';
  const section = (title, bigEndian) => utf16(xhtml(title, `<h1>${title}</h1><p>${words}. ${prose('Widewords')}</p>`).replace('encoding="utf-8"', 'encoding="UTF-16"'), bigEndian);
  const plain = await writeEpub(work, 'wide.epub', {
    manifest: [
      { id: 'one', href: 'one.xhtml', type: 'application/xhtml+xml', body: section('First wide part', false) },
      { id: 'two', href: 'two.xhtml', type: 'application/xhtml+xml', body: section('Second wide part', true) },
    ],
    spine: ['one', 'two'],
    title: 'Wide Book',
  });
  const wide = await rewrite(plain, join(work, 'wide-package.epub'), async (zip) => {
    const opf = await zip.file('OEBPS/content.opf').async('string');
    zip.file('OEBPS/content.opf', utf16(opf.replace('<?xml version="1.0"?>', '<?xml version="1.0" encoding="UTF-16"?>')));
  });
  const run = await startReader({ args: [wide] });
  t.after(() => run.quit().then(() => { run.profile.remove(); rmSync(work, { recursive: true, force: true }); }));
  const { driver } = run;
  const js = (script) => driver.executeScript(script);
  await js(RECORD_NOTICES);
  await driver.wait(() => js("return state.fileName === 'wide-package.epub' && state.totalPages === 2 && state.fullText.includes('Widewords') && !document.getElementById('loading').classList.contains('active')"), 120000, 'the book read');
  assert.equal(await js("return document.getElementById('book-title').textContent"), 'Wide Book');
  assert.ok((await js(shownText)).includes(words), 'the first section in its own letters');
  const fullText = await js('return state.fullText');
  assert.ok(fullText.includes('Second wide part') && fullText.split(words).length === 3, 'the big-endian section read too');
  const notices = await js('return window.__notices');
  assert.ok(!notices.some((text) => /\[object|EPUB error/.test(text)), notices.join(' | '));
});
