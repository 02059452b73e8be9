// Book bundles in the real window: a highlighted EPUB exported from the menu as a .tvb download;
// in a fresh profile the bundle given on the command line opens its book with the sender's
// highlights held apart (banner, notes list, teal marks, nothing stored); integrating makes them
// the user's own across a restart; hostile bundles run nothing, and broken or oversized ones are
// refused with their messages while the open book stays.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import JSZip from 'jszip';
import { startReader, makeProfile, fixture, fixturesDir, clearSavePrompt, projectRoot, inPage, openInPage, showEpubSectionWithProse } from './harness.js';

const EPUB = fixture('epub/pride-and-prejudice-pg1342-epub2-ncx.epub');
const HOSTILE = '<img src=x onerror="window.__ran=(window.__ran||[]).concat(\'hostile\')">';
const work = mkdtempSync(join(tmpdir(), 'tavro-bundle-e2e-'));
const skipReason = existsSync(fixturesDir) ? null : `sample documents not found at ${fixturesDir}`;

let run;
let bundlePath = null;
let receiverProfile = null;
let sentText = null;

after(async () => {
  if (run) await run.quit();
  receiverProfile?.remove();
  rmSync(work, { recursive: true, force: true });
});

const exec = (script, ...args) => run.driver.executeScript(script, ...args);
// One generous limit for what the window shows after an action: it holds on a small, busy machine.
const LIMIT = 60000;
const waitFor = (script, message, ms = LIMIT, ...args) => run.driver.wait(() => exec(script, ...args), ms, message);
const screenshotDir = process.env.TAVRO_SCREENSHOTS || join(projectRoot, 'build', 'screenshots');

async function screenshot(name) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, name), await run.driver.takeScreenshot(), 'base64');
}

const notice = () => exec("return document.getElementById('notif')?.textContent ?? ''");

async function start(options) {
  run = await startReader(options);
}

async function quit() {
  await run.quit();
  run = null;
}

async function openPath(path) {
  await openInPage(run.driver, path);
}

async function waitForEpub() {
  await waitFor(
    "return state.fileType === 'epub' && state.fullText.length > 1000 && !!document.querySelector('#epub-container iframe') && !document.getElementById('loading').classList.contains('active')",
    'EPUB shown',
    90000,
  );
}


const markOf = (id) =>
  exec(
    `const wanted = String(arguments[0]);
     const doc = document.querySelector('#epub-container iframe')?.contentDocument;
     const mark = [...(doc?.querySelectorAll('mark[data-tavro-hl]') ?? [])].find((m) => m.getAttribute('data-tavro-hl') === wanted);
     return mark ? { text: mark.textContent, style: mark.getAttribute('style') } : null;`,
    id,
  );

const ranNothing = () => exec('return window.__ran === undefined && document.querySelectorAll(\'img[src="x"]\').length === 0');

test('a highlighted EPUB is exported as a bundle from the menu', async (t) => {
  if (skipReason) return t.skip(skipReason);
  const sender = makeProfile();
  t.after(() => sender.remove());
  await start({ profile: sender });
  try {
    await exec('toggleMenu()');
    assert.equal(await exec("return document.getElementById('menu-export-tvb').disabled"), true, 'disabled without a book');
    await exec('closeMenu()');
    await openPath(EPUB);
    await waitForEpub();
    await clearSavePrompt(run.driver);
    const href = await showEpubSectionWithProse(run.driver, 80);
    assert.ok(href && !href.startsWith('error'), String(href));
    sentText = await exec(`
      const doc = document.querySelector('#epub-container iframe').contentDocument;
      const p = [...doc.querySelectorAll('p')].find((el) => el.textContent.trim().length > 80);
      const node = [...p.childNodes].find((n) => n.nodeType === 3 && n.textContent.trim().length > 50);
      const range = doc.createRange();
      range.setStart(node, 0);
      range.setEnd(node, 45);
      const selection = doc.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      doc.dispatchEvent(new doc.defaultView.MouseEvent('mouseup', { bubbles: true }));
      return range.toString().trim();`);
    await exec("window.highlight('rose')");
    await waitFor('return state.highlights.length === 1', 'highlight made');
    // The sender's note carries markup: it must stay text wherever it goes.
    await exec('state.highlights[0].note = arguments[0]; persist();', HOSTILE);
    // The tag prompt opens a moment after the highlight; it is closed once it is there.
    await waitFor("return !!document.getElementById('tag-prompt')?.classList.contains('open')", 'the tag prompt opened');
    await exec("document.getElementById('tag-prompt-dismiss')?.click()");

    await run.driver.findElement({ id: 'menu-btn' }).click();
    await waitFor('return getComputedStyle(document.getElementById("app-menu")).opacity === "1"', 'the menu opened', LIMIT);
    assert.equal(await exec("return document.getElementById('menu-export-tvb').disabled"), false, 'enabled with a book open');
    await exec("document.getElementById('menu-export-tvb').scrollIntoView({ block: 'center' })");
    await run.driver.findElement({ id: 'menu-export-tvb' }).click();
    await run.driver.wait(async () => /^Exported .+\.tvb \(\d+KB\) ✓$/.test(await notice()), 30000, 'export notice');
    const downloads = join(sender.home, 'Downloads');
    await run.driver.wait(() => existsSync(downloads) && readdirSync(downloads).some((n) => n.endsWith('.tvb')), LIMIT, 'bundle downloaded');
    const name = readdirSync(downloads).find((n) => n.endsWith('.tvb'));
    assert.match(name, /^[a-z0-9-]{1,40}\.tvb$/);
    // The download may still be closing: wait until the archive reads whole.
    let zip;
    await run.driver.wait(async () => {
      try {
        zip = await JSZip.loadAsync(readFileSync(join(downloads, name)));
        return true;
      } catch {
        return false;
      }
    }, LIMIT, 'a whole archive');
    assert.deepEqual(Object.keys(zip.files), ['book.epub', 'annotations.json', 'analysis.json', 'subjects.json', 'manifest.json', 'README.md']);
    const annotations = JSON.parse(await zip.file('annotations.json').async('string'));
    assert.deepEqual(annotations.highlights.map((h) => [h.text, h.color, h.note]), [[sentText, 'rose', HOSTILE]]);
    const manifest = JSON.parse(await zip.file('manifest.json').async('string'));
    assert.equal(manifest.fileSize, readFileSync(EPUB).length);
    assert.equal(manifest.fileName, 'pride-and-prejudice-pg1342-epub2-ncx.epub');
    assert.ok((await zip.file('README.md').async('string')).includes(`*Note: ${HOSTILE}*`));
    bundlePath = join(work, name);
    writeFileSync(bundlePath, readFileSync(join(downloads, name)));
  } finally {
    await quit();
  }
});

test('a fresh profile opens the bundle from the command line and integrates it', async (t) => {
  if (skipReason) return t.skip(skipReason);
  if (!bundlePath) return t.skip('no bundle was exported');
  receiverProfile = makeProfile();
  await start({ profile: receiverProfile, args: [bundlePath] });
  await waitForEpub();
  await waitFor("return !!document.getElementById('tvb-sandbox-banner')", 'the banner', LIMIT);
  await clearSavePrompt(run.driver);
  const banner = await exec("return [...document.querySelectorAll('#tvb-sandbox-banner div')].map((d) => d.textContent)");
  assert.ok(banner.some((line) => line.startsWith('Shared annotations from "')), banner.join(' | '));
  assert.ok(banner.includes('1 highlight · 0 bookmarks · Shown in teal — not saved to your library'), banner.join(' | '));

  // The notes panel lists the sender's highlight; nothing of it is stored.
  await exec("document.querySelector('#tvb-sandbox-banner .tvb-banner-view').click()");
  await waitFor("return document.getElementById('ptab-notes').style.display !== 'none' && document.querySelectorAll('#notes-list .note-item-sandboxed').length === 1", 'received item listed');
  assert.ok((await exec("return document.querySelector('#notes-list .note-item-sandboxed').textContent")).includes(sentText.slice(0, 30)));
  assert.equal(await exec("return state.highlights.length + JSON.parse(localStorage.getItem('tavro_highlights') || '[]').length"), 0);

  // It is painted, in teal, where the sender made it.
  const received = await exec('return getTvbSandboxedHighlights()[0]');
  await run.driver.executeAsyncScript('const [href, done] = arguments; state.epubRendition.display(href).then(() => done(), () => done());', received.epubHref);
  await run.driver.wait(async () => Boolean(await markOf(received.id)), LIMIT, 'received highlight painted');
  assert.match((await markOf(received.id)).style, /126,\s*205,\s*192/);
  assert.equal(await ranNothing(), true, 'the hostile note ran nothing');
  await screenshot('bundle-received.png');

  // Integrate: the highlight becomes the user's own under this book's key.
  await exec("document.querySelector('#tvb-sandbox-banner .tvb-banner-integrate').click()");
  await waitFor("return !!document.getElementById('confirm-dialog')", 'confirmation');
  assert.match(await exec("return document.querySelector('#confirm-dialog .dialog-message').textContent"), /^Integrate 1 highlight and 0 bookmarks from ".+" into your library\?\n\nThey will be merged/);
  await exec("[...document.querySelectorAll('#confirm-dialog button')].find((b) => b.textContent === 'Integrate').click()");
  await run.driver.wait(async () => (await notice()) === 'Integrated 1 highlights and 0 bookmarks ✓', LIMIT, 'integration notice');
  const own = await exec('return { list: state.highlights, key: getCurrentBookKey(), banner: !!document.getElementById("tvb-sandbox-banner") }');
  assert.equal(own.banner, false);
  assert.deepEqual(own.list.map((h) => [h.text, h.bookKey, h._integrated]), [[sentText, own.key, true]]);
  await waitFor("return document.querySelectorAll('#notes-list .note-item-sandboxed').length === 0 && document.querySelectorAll('#notes-list .hl-note-item').length === 1", 'listed as own');
  // Saved to the library afterwards, the record carries the bundle as its origin.
  const record = await inPage(
    run.driver,
    `await saveCurrentToLib();
     const id = state._libId;
     const record = id ? await libGet(id) : null;
     return record && { fromTvb: record._fromTvb, source: record._tvbSource, title: state._pendingTvbSource };`,
  );
  assert.ok(record && !record.error, JSON.stringify(record));
  assert.equal(record.fromTvb, true);
  assert.ok(typeof record.source === 'string' && record.source !== '' && record.source === record.title, JSON.stringify(record));
  const settings = join(receiverProfile.appData, 'tavro-settings.json');
  await run.driver.wait(() => existsSync(settings) && readFileSync(settings, 'utf8').includes('_integratedFrom'), LIMIT, 'mirrored to the settings file');
  await quit();

  // After a restart the same book (opened directly) shows the highlight as the user's own.
  await start({ profile: receiverProfile });
  await openPath(EPUB);
  await waitForEpub();
  await clearSavePrompt(run.driver);
  const kept = await exec('return state.highlights.filter((h) => h.bookKey === getCurrentBookKey())');
  assert.deepEqual(kept.map((h) => h.text), [sentText]);
  await run.driver.executeAsyncScript('const [href, done] = arguments; state.epubRendition.display(href).then(() => done(), () => done());', kept[0].epubHref);
  await run.driver.wait(async () => Boolean(await markOf(kept[0].id)), LIMIT, 'own highlight painted after the restart');
  assert.match((await markOf(kept[0].id)).style, /232,\s*154,\s*170/, 'in its own colour');
});

async function writeBundle(name, entries) {
  const zip = new JSZip();
  for (const [entry, content] of entries) zip.file(entry, content);
  const path = join(work, name);
  writeFileSync(path, await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }));
  return path;
}

test('hostile bundles run nothing; broken and oversized ones leave the open book', async (t) => {
  if (skipReason) return t.skip(skipReason);
  if (!run) await start({});
  const book = 'It is a truth universally acknowledged, that a single man in possession of a good fortune, must be in want of a wife.\n\n'.repeat(40);
  const hostilePath = await writeBundle('hostile.tvb', [
    ['book.txt', book],
    ['annotations.json', JSON.stringify({ version: 1, highlights: [{ id: 1, text: 'a single man in possession', color: 'blue', page: 1, note: HOSTILE, tags: [HOSTILE] }], bookmarks: [], hlStyle: 'fill' })],
    ['subjects.json', JSON.stringify({ subjects: [HOSTILE] })],
    ['manifest.json', JSON.stringify({ _tvb: true, version: 1, title: HOSTILE, fileName: 'hostile.txt', fileType: 'txt' })],
    ['README.md', `# ${HOSTILE}\n\n<script>window.__ran = ['readme']</script>\n`],
  ]);
  // Dropped on the page.
  await run.driver.executeAsyncScript(
    `const [path, done] = arguments;
     TavroNative.readFile(path).then((bytes) => {
       const file = new File([new Uint8Array(bytes)], 'hostile.tvb');
       handleDrop({ dataTransfer: { files: [file] }, preventDefault() {} });
       done();
     }, () => done());`,
    hostilePath,
  );
  await waitFor("return state.fileName === 'hostile.txt' && document.querySelectorAll('#txt-viewer p').length > 0", 'the bundled book shown', 30000);
  await waitFor("return !!document.getElementById('tvb-sandbox-banner')", 'the banner');
  await exec("document.querySelector('#tvb-sandbox-banner .tvb-banner-view').click()");
  await waitFor("return document.querySelectorAll('#notes-list .note-item-sandboxed').length === 1", 'received item listed');
  await waitFor("return !!document.querySelector('#txt-viewer mark[data-tavro-hl]')", 'received highlight painted');
  assert.equal(
    await exec("return document.querySelector('#tvb-sandbox-banner .tvb-banner-title').textContent"),
    `Shared annotations from "${HOSTILE}"`,
  );
  assert.equal(await ranNothing(), true, 'no markup of the bundle ran or was built');

  const good = readFileSync(hostilePath);
  const truncatedPath = join(work, 'truncated.tvb');
  writeFileSync(truncatedPath, good.subarray(0, Math.floor(good.length / 2)));
  const oversized = Uint8Array.from(good);
  const dv = new DataView(oversized.buffer);
  for (let at = 0; at + 4 <= oversized.length; at += 1) {
    if (dv.getUint32(at, true) === 0x02014b50) {
      dv.setUint32(at + 24, 300 * 1024 * 1024, true);
      break;
    }
  }
  const oversizedPath = join(work, 'oversized.tvb');
  writeFileSync(oversizedPath, oversized);
  const cases = [
    [truncatedPath, /^\.tvb error: not a readable \.tvb archive \(no end of central directory/],
    [oversizedPath, /^\.tvb error: an entry unpacks to more than 200 MiB \(book\.txt\)$/],
  ];
  for (const [path, message] of cases) {
    await openPath(path);
    await run.driver.wait(async () => message.test(await notice()), LIMIT, `notice for ${path}`);
    const shown = await exec(
      "return { file: state.fileName, pages: document.querySelectorAll('#txt-viewer p').length > 0, drop: !document.getElementById('drop-zone').classList.contains('hidden'), received: getTvbSandboxedHighlights().length }",
    );
    assert.deepEqual(shown, { file: 'hostile.txt', pages: true, drop: false, received: 1 }, path);
  }
  assert.equal(await ranNothing(), true);
});

test('a bundle whose manifest names its EPUB as a text behind a path opens the EPUB as an EPUB, saved so', async (t) => {
  if (skipReason) return t.skip(skipReason);
  if (!run) await start({});
  const path = await writeBundle('misnamed.tvb', [
    ['book.epub', readFileSync(EPUB)],
    ['manifest.json', JSON.stringify({ _tvb: true, version: 1, title: 'Misnamed', fileName: '../../../../tmp/pwned.txt', fileType: 'txt' })],
  ]);
  await openPath(path);
  await waitForEpub();
  assert.equal(await exec('return state.fileName'), 'pwned.epub');
  // Saved whole when the prompt asks (an earlier test may have put the same book in the library).
  await waitFor("return document.getElementById('save-prompt').classList.contains('open') || !!state._libId", 'the save prompt or the library record');
  await exec("if (document.getElementById('save-prompt').classList.contains('open')) document.getElementById('save-btn-local').click()");
  const record = await run.driver.wait(async () => {
    const r = await inPage(run.driver, 'return state._libId ? libGet(state._libId) : null;');
    return r && r._nativeFs ? r : null;
  }, LIMIT, 'the book saved whole');
  assert.equal(record.fileType, 'epub');
  assert.doesNotMatch(String(record.fileName ?? record.name), /\.txt$|\//);
  const stored = readFileSync(join(run.profile.appData, 'books', record.id));
  assert.ok(stored.equals(readFileSync(EPUB)), 'the EPUB stored as it came');
});

test('a bundle with a very long title: the integration question keeps it inside the dialog', async (t) => {
  if (skipReason) return t.skip(skipReason);
  if (!run) await start({});
  const title = `A${'verylongwordwithoutanybreak'.repeat(12)} ${'and many more words '.repeat(40)}`;
  const path = await writeBundle('long-title.tvb', [
    ['book.txt', 'It is a truth universally acknowledged, that a single man in possession of a good fortune, must be in want of a wife.\n\n'.repeat(20)],
    ['annotations.json', JSON.stringify({ version: 1, highlights: [{ id: 7, text: 'a single man in possession', color: 'teal', page: 1, note: '', tags: [] }], bookmarks: [], hlStyle: 'fill' })],
    ['manifest.json', JSON.stringify({ _tvb: true, version: 1, title, fileName: 'long-title.txt', fileType: 'txt' })],
  ]);
  await openPath(path);
  await waitFor("return state.fileName === 'long-title.txt' && !!document.getElementById('tvb-sandbox-banner')", 'the banner', LIMIT);
  await run.driver.findElement({ css: '#tvb-sandbox-banner .tvb-banner-integrate' }).click();
  await waitFor("return !!document.querySelector('#confirm-dialog .dialog-message')", 'the question');
  const fits = await exec(`const box = document.querySelector('#confirm-dialog .confirm-box');
    const message = box.querySelector('.dialog-message');
    const r = box.getBoundingClientRect();
    const buttons = [...box.querySelectorAll('button')].map((b) => b.getBoundingClientRect());
    return { inside: message.scrollWidth <= message.clientWidth + 1, onScreen: r.left >= 0 && r.right <= innerWidth && r.top >= 0 && r.bottom <= innerHeight,
      buttons: buttons.every((b) => b.bottom <= innerHeight && b.right <= innerWidth && b.width > 0) };`);
  await screenshot('bundle-long-title.png');
  assert.deepEqual(fits, { inside: true, onScreen: true, buttons: true });
  await run.driver.findElement({ xpath: "//div[@id='confirm-dialog']//button[normalize-space(.)='Cancel']" }).click();
});
