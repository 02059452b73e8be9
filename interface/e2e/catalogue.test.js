// The Gutenberg and Research tabs in the real window against fake catalogue and preprint services:
// the host points the page at them from its environment, and every request goes through the
// host's HTTP client (127.0.0.2 is not one of the page's own hosts).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, existsSync } from 'node:fs';
import JSZip from 'jszip';
import { startProgram, fixture, skipWithoutFixtures, inPage, waitForStart, waitForSettings, RECORD_NOTICES } from './harness.js';

const SAMPLE_EPUB = 'epub/pride-and-prejudice-pg1342-epub2-ncx.epub';
const SAMPLE_PDF = 'pdf/pypdf-pdflatex-outline.pdf';

function book(base, id, title, epub, subjects = []) {
  return {
    id,
    title,
    authors: [{ name: 'Austen, Jane', birth_year: 1775, death_year: 1817 }],
    subjects,
    formats: { 'application/epub+zip': `${base}/files/${epub}`, 'image/jpeg': `${base}/files/${id}.jpg` },
    download_count: 84213,
  };
}

function atomFeed(base) {
  const entry = (id, title) => `<entry><id>http://arxiv.org/abs/${id}</id><published>2024-02-01T00:00:00Z</published>
    <title>${title}</title><summary>About ${title}.</summary><author><name>Ada Lovelace</name></author>
    <link title="pdf" href="${base}/files/paper.pdf" rel="related"/><arxiv:primary_category term="cs.IT"/></entry>`;
  return `<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/" xmlns:arxiv="http://arxiv.org/schemas/atom">
  <opensearch:totalResults>2</opensearch:totalResults>
  ${entry('2402.00001v1', 'Error-correcting codes')}
  ${entry('2402.00002v1', 'Quantum memories')}
  <entry><id>http://arxiv.org/api/errors#bad_query</id><title>Error</title><summary>bad query</summary></entry>
</feed>`;
}

// Gutendex's popular list over two pages, arXiv's query interface, and the download files.
// With `holdCover`, the cover picture is answered only once `releaseCover()` is called.
async function startFakeServices({ holdCover = false } = {}) {
  const requests = [];
  let releaseCover = () => {};
  const coverReleased = holdCover ? new Promise((resolve) => (releaseCover = resolve)) : Promise.resolve();
  // Everything the page fetches, the cards' pictures included, goes through the host's HTTP
  // client, which sends no browser user agent.
  const hostRequests = [];
  // A real JPEG for the catalogue's cover address: the cover picture of a sample EPUB.
  const coverSource = fixture('epub/epubjs-alice-epub3-nav-illustrated.epub');
  const cover = existsSync(coverSource)
    ? await (await JSZip.loadAsync(readFileSync(coverSource))).file('OPS/images/cover_th.jpg').async('nodebuffer')
    : null;
  const server = createServer((request, response) => {
    const url = new URL(request.url, base);
    requests.push(request.url);
    if (!/AppleWebKit/.test(request.headers['user-agent'] ?? '')) hostRequests.push(request.url);
    const send = (status, type, body) => {
      response.writeHead(status, { 'content-type': type });
      response.end(body);
    };
    if (url.pathname === '/books/' && url.searchParams.get('page') === '2') {
      return send(200, 'application/json', JSON.stringify({ count: 3, next: null, previous: `${base}/books/?page=1&sort=popular&languages=en`, results: [book(base, 84, 'Second page book', 'missing.epub')] }));
    }
    if (url.pathname === '/books/') {
      return send(200, 'application/json', JSON.stringify({
        count: 3,
        next: `${base}/books/?page=2&sort=popular&languages=en`,
        previous: null,
        results: [book(base, 1342, 'Pride and Prejudice', 'pride.epub', ['Love stories', 'Courtship -- History -- 19th century']), book(base, 99, 'Missing Book', 'missing.epub')],
      }));
    }
    if (url.pathname === '/api/query') return send(200, 'application/atom+xml', atomFeed(base));
    if (url.pathname === '/files/pride.epub') return send(200, 'application/epub+zip', readFileSync(fixture(SAMPLE_EPUB)));
    if (url.pathname === '/files/paper.pdf') return send(200, 'application/pdf', readFileSync(fixture(SAMPLE_PDF)));
    if (url.pathname === '/files/1342.jpg' && cover) return void coverReleased.then(() => send(200, 'image/jpeg', cover));
    return send(404, 'text/plain', 'not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  const base = `http://127.0.0.2:${server.address().port}`;
  return { base, requests, hostRequests, releaseCover, close: () => (releaseCover(), server.close()) };
}

async function startWithFakes(t, options) {
  const fakes = await startFakeServices(options);
  t.after(() => fakes.close());
  const urls = { gutendex: fakes.base, arxiv: fakes.base, openalex: fakes.base };
  const run = await startProgram({ env: { TAVRO_TEST_SERVICE_URLS: JSON.stringify(urls) } });
  t.after(() => run.quit().then(() => run.profile.remove()));
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings && window.libGet && window.gutenbergOpenBook)', 'the page is ready');
  await waitForSettings(run.driver);
  // Every notice shown from now on, and whether the save prompt ever opened.
  await run.driver.executeScript(`${RECORD_NOTICES}
    window.__promptOpened = false;
    const prompt = document.getElementById('save-prompt');
    new MutationObserver(() => { if (prompt.classList.contains('open')) window.__promptOpened = true; }).observe(prompt, { attributes: true });`);
  return { run, fakes };
}

const waitFor = (run, script, message, timeout = 20000) => run.driver.wait(() => run.driver.executeScript(script), timeout, message);

// The button labelled `label` on the card titled `title`.
const FIND_BUTTON = `const [title, label] = arguments;
  const card = [...document.querySelectorAll('.gb-card, .research-card')].find((c) => c.querySelector('.gb-title, .research-title').textContent === title);
  const button = card && [...card.querySelectorAll('button')].find((b) => b.textContent === label);`;

const clickCardButton = (run, title, label) => run.driver.executeScript(`${FIND_BUTTON} button.click();`, title, label);

test('the catalogue tab pages through the fake, and Open EPUB stores one enriched whole-file record', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, fakes } = await startWithFakes(t);
  const popular = () => fakes.requests.filter((r) => r === '/books/?sort=popular&languages=en').length;

  await run.driver.executeScript("toggleLibrary(); document.getElementById('lib-tab-gutenberg').click();");
  await waitFor(run, "return document.querySelectorAll('#gb-results .gb-card').length === 2", 'the first page shows its cards');
  assert.equal(popular(), 1);
  const first = await run.driver.executeScript(`return { author: document.querySelector('.gb-author').textContent,
    marked: document.querySelector('#gutenberg-panel .gb-pill.active')?.id, count: document.querySelector('#gb-pagination .gb-count').textContent }`);
  assert.deepEqual(first, { author: 'Jane Austen (1775–1817)', marked: 'gb-pill-popular', count: '3 books' });
  // The card's cover shows, fetched through the host and drawn from memory.
  if (existsSync(fixture('epub/epubjs-alice-epub3-nav-illustrated.epub'))) {
    await waitFor(run, "const img = document.querySelector('#gb-results img.gb-cover'); return !!img && img.complete && img.naturalWidth > 0 && img.src.startsWith('blob:')", 'the card shows its cover');
  }

  await run.driver.executeScript("[...document.querySelectorAll('#gb-pagination button')].find((b) => b.textContent === 'Next →').click()");
  await waitFor(run, "return document.querySelector('#gb-results .gb-title')?.textContent === 'Second page book'", 'Next follows the answer’s next address');
  assert.ok(fakes.requests.includes('/books/?page=2&sort=popular&languages=en'));
  await run.driver.executeScript("[...document.querySelectorAll('#gb-pagination button')].find((b) => b.textContent === '← Prev').click()");
  await waitFor(run, "return document.querySelectorAll('#gb-results .gb-card').length === 2", 'Prev comes back');

  // A refused download: the button comes back, nothing is marked, the window stays open.
  await clickCardButton(run, 'Missing Book', 'Open EPUB');
  await waitFor(run, "return window.__notices.includes('Could not fetch book: HTTP 404 from Gutenberg')", 'the 404 notice');
  const afterRefusal = await run.driver.executeScript(`${FIND_BUTTON}
    return { label: button.textContent, disabled: button.disabled, open: document.getElementById('library-modal').classList.contains('open'),
             autoSave: !!state._autoSaveLocal, meta: state._pendingGbMeta ?? null, file: state.fileName };`, 'Missing Book', 'Open EPUB');
  assert.deepEqual(afterRefusal, { label: 'Open EPUB', disabled: false, open: true, autoSave: false, meta: null, file: '' });

  await clickCardButton(run, 'Pride and Prejudice', 'Open EPUB');
  await waitFor(run, "return window.__notices.includes('Opening \"Pride and Prejudice\"…')", 'the opening notice');
  // The catalogue's cover follows the rest of the metadata in a write of its own.
  await inPage(run.driver, `while (!((await libGetAll()).some((r) => r.gutId === 1342 && /^data:image\\//.test(r.cover ?? '')))) await new Promise((r) => setTimeout(r, 100));`);
  const stored = await inPage(run.driver, `const records = await libGetAll();
    const r = records[0];
    return { count: records.length, title: r.title, author: r.author, gutId: r.gutId, cover: r.cover, subjects: r.subjects,
             name: r.name, nativeFs: r._nativeFs, needsReopen: r.needsReopen, file: await TavroNative.invoke('book_exists', { id: r.id }),
             libraryOpen: document.getElementById('library-modal').classList.contains('open'), prompt: window.__promptOpened,
             masterList: JSON.parse(localStorage.getItem('tavro_subjects') || '[]') };`);
  assert.equal(stored.error, undefined, stored.error);
  // The catalogue's cover is kept as the picture, fetched by the page through the host (as the
  // card's is: the web view itself loads nothing from elsewhere) and brought to the cover size.
  assert.match(stored.cover, /^data:image\/jpeg;base64,/);
  const coverRequests = fakes.requests.filter((r) => r === '/files/1342.jpg');
  assert.ok(coverRequests.length >= 2, `the card's and the record's (${coverRequests.length})`);
  assert.deepEqual(fakes.hostRequests.filter((r) => r === '/files/1342.jpg'), coverRequests);
  const coverSize = await inPage(run.driver, `const img = new Image(); img.src = args[0]; await img.decode(); return [img.naturalWidth, img.naturalHeight];`, stored.cover);
  assert.deepEqual(coverSize, [200, 280]);
  assert.deepEqual({ ...stored, cover: 'checked above' }, {
    count: 1,
    title: 'Pride and Prejudice',
    author: 'Jane Austen',
    gutId: 1342,
    cover: 'checked above',
    subjects: ['Romance', 'Modern History'],
    name: 'Pride_and_Prejudice_gutenberg.epub',
    nativeFs: true,
    needsReopen: false,
    file: true,
    libraryOpen: false,
    prompt: false,
    masterList: ['Romance', 'Modern History'],
  });

  // The same edition again: the tab shows as it was left, and no second record appears.
  await run.driver.executeScript("window.__notices = []; toggleLibrary(); document.getElementById('lib-tab-gutenberg').click();");
  assert.equal(popular(), 1);
  await clickCardButton(run, 'Pride and Prejudice', 'Open EPUB');
  await waitFor(run, "return window.__notices.includes('Opening \"Pride and Prejudice\"…') && !!state._libId && state.fileName === 'Pride_and_Prejudice_gutenberg.epub' && !state._autoSaveLocal", 'the repeat opens the stored record');
  const repeat = await inPage(run.driver, 'return { count: (await libGetAll()).length, prompt: window.__promptOpened, pending: state._pendingGbMeta ?? null };');
  assert.deepEqual(repeat, { count: 1, prompt: false, pending: null });
});

test('a downloaded book shows its catalogue title, author and subjects while its cover is still on its way', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, fakes } = await startWithFakes(t, { holdCover: true });
  await run.driver.executeScript("toggleLibrary(); document.getElementById('lib-tab-gutenberg').click();");
  await waitFor(run, "return document.querySelectorAll('#gb-results .gb-card').length === 2", 'the first page shows its cards');
  await clickCardButton(run, 'Pride and Prejudice', 'Open EPUB');
  await waitFor(run, "return window.__notices.includes('Opening \"Pride and Prejudice\"…')", 'the opening notice');
  const record = `const r = (await libGetAll()).find((x) => x.gutId === 1342);
    return r ? { title: r.title, author: r.author, subjects: r.subjects, shown: document.getElementById('book-title').textContent } : null;`;
  const coverNow = `return (await libGetAll()).find((x) => x.gutId === 1342)?.cover ?? null;`;
  // The cover is asked for and held: the record already has the rest.
  await run.driver.wait(async () => {
    const r = await inPage(run.driver, record);
    return r?.title === 'Pride and Prejudice' && r.shown === 'Pride and Prejudice';
  }, 60000, 'the catalogue title before the cover has come');
  // The metadata is written before the cover is asked for, so the request may come a moment later.
  // The card asked for its own copy first.
  await run.driver.wait(() => fakes.hostRequests.filter((r) => r === '/files/1342.jpg').length >= 2, 60000, 'the cover was asked for');
  const before = await inPage(run.driver, coverNow);
  assert.deepEqual(await inPage(run.driver, record), {
    title: 'Pride and Prejudice',
    author: 'Jane Austen',
    subjects: ['Romance', 'Modern History'],
    shown: 'Pride and Prejudice',
  });
  // Then the cover comes, and only the cover changes.
  fakes.releaseCover();
  await run.driver.wait(async () => (await inPage(run.driver, coverNow)) !== before, 60000, 'the catalogue cover stored');
  assert.match(await inPage(run.driver, coverNow), /^data:image\/jpeg;base64,/);
  assert.deepEqual(await inPage(run.driver, record), {
    title: 'Pride and Prejudice',
    author: 'Jane Austen',
    subjects: ['Romance', 'Modern History'],
    shown: 'Pride and Prejudice',
  });
});

test('a Research search lists papers about errors, and Open PDF opens and stores the paper', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, fakes } = await startWithFakes(t);
  await run.driver.executeScript("toggleLibrary(); document.getElementById('lib-tab-research').click();");
  await waitFor(run, "return document.querySelectorAll('#research-results .research-card').length === 2", 'the recent list');
  assert.ok(fakes.requests.some((r) => r.startsWith('/api/query?search_query=all&start=0&max_results=20&sortBy=submittedDate')));

  await run.driver.executeScript("const box = document.getElementById('research-search'); box.value = 'error codes'; document.getElementById('research-search-btn').click();");
  await waitFor(run, "return document.querySelectorAll('#research-results .research-card').length === 2 && !document.querySelector('#research-pills .active')", 'the search result');
  assert.ok(fakes.requests.some((r) => r.startsWith('/api/query?search_query=all%3Aerror+codes&start=0&max_results=20&sortBy=relevance')));
  const titles = await run.driver.executeScript("return [...document.querySelectorAll('.research-title')].map((t) => t.textContent)");
  assert.deepEqual(titles, ['Error-correcting codes', 'Quantum memories']);

  await clickCardButton(run, 'Error-correcting codes', 'Open PDF');
  await waitFor(run, "return state.fileType === 'pdf' && state.totalPages > 0", 'the paper opens');
  await inPage(run.driver, 'while ((await libGetAll()).length === 0) await new Promise((r) => setTimeout(r, 100));');
  const stored = await inPage(run.driver, `const [r] = await libGetAll();
    return { name: r.name, nativeFs: r._nativeFs, prompt: window.__promptOpened, notice: window.__notices.includes('Opening "Error-correcting codes…"') };`);
  assert.deepEqual(stored, { name: 'Errorcorrecting_codes.pdf', nativeFs: true, prompt: false, notice: true });
});

test('the page cannot change the service addresses the host gave it, and has none without the setting', async (t) => {
  const { run } = await startWithFakes(t);
  const given = await run.driver.executeScript(`'use strict';
    const name = '__TAVRO_TEST_SERVICE_URLS__';
    const before = JSON.stringify(window[name]);
    const attempts = [() => { window[name] = {}; }, () => { window[name].gutendex = 'http://evil'; }, () => delete window[name],
                      () => Object.defineProperty(window, name, { value: {} })];
    const refused = attempts.map((attempt) => { try { attempt(); return false; } catch { return true; } });
    return { refused, same: JSON.stringify(window[name]) === before, hasGutendex: typeof window[name].gutendex === 'string' };`);
  assert.deepEqual(given, { refused: [true, true, true, true], same: true, hasGutendex: true });

  const plain = await startProgram();
  t.after(() => plain.quit().then(() => plain.profile.remove()));
  await plain.waitForPage();
  assert.equal(await plain.driver.executeScript("return '__TAVRO_TEST_SERVICE_URLS__' in window"), false);
});
