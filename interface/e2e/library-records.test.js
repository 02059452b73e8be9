// What the library keeps about its books, seen in the real window: the highlights-and-depth report
// lists every highlight of a book with counts that agree with the notes panel, a paper opened
// from a research search keeps the result's title and authors in its record across a restart, and
// a received bundle integrated without saving its book keeps the annotations (and only them)
// across a restart, with nothing on screen still calling them unsaved.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, writeFileSync, existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startReader, makeProfile, fixture, skipWithoutFixtures, inPage, waitForStoredSetting } from './harness.js';
import { pdfText as pdfPagesText } from './pdf-text.js';
import { pointerClick, openThroughChooser } from './native-chooser.js';

const SAMPLE_TXT = 'txt/pride-and-prejudice-pg1342.txt';
const SAMPLE_PDF = 'pdf/pypdf-pdflatex-outline.pdf';

const js = (driver, script, ...args) => driver.executeScript(script, ...args);

// Its white space folded to single spaces.
const pdfText = (bytes) => pdfPagesText(bytes).replace(/\s+/g, ' ');


async function downloaded(driver, folder, name) {
  const path = join(folder, name);
  await driver.wait(() => existsSync(path) && readFileSync(path).length > 0, 60000, `${name} is downloaded (${existsSync(folder) ? readdirSync(folder) : 'no folder'})`);
  return readFileSync(path);
}

async function openAndSave(driver, relative) {
  const name = relative.split('/').pop();
  await openThroughChooser(driver, fixture(relative));
  await driver.wait(() => js(driver, `return state.fileName === arguments[0] && state.totalPages > 1 && !document.getElementById('loading').classList.contains('active')`, name), 60000, `${name} opened`);
  await pointerClick(driver, '#save-btn-local');
  await driver.wait(() => js(driver, 'return !!state._libId && !state._lastPendingSave'), 20000, `${name} saved`);
}

test('the depth report lists every highlight of a book, with the counts of its notes panel', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const run = await startReader();
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await openAndSave(driver, SAMPLE_TXT);
  // Four highlights on three pages: with a note and tags, plain, with a note only, with a tag only.
  const marks = [
    { page: 1, text: 'a truth universally acknowledged', note: 'irony from the first line', tags: ['irony', 'opening'], color: 'yellow' },
    { page: 2, text: 'Mr. Bennet was so odd a mixture', note: '', tags: [], color: 'teal' },
    { page: 3, text: 'the business of her life was to get her daughters married', note: 'Mrs Bennet in one line', tags: [], color: 'rose' },
    { page: 3, text: 'Her mind was less difficult to develop', note: '', tags: ['irony'], color: 'blue' },
  ];
  await inPage(
    driver,
    `const key = getCurrentBookKey();
     args[0].forEach((m, i) => state.highlights.push({ id: Date.now() + i, bookKey: key, ...m, ts: new Date().toISOString() }));
     persist();`,
    marks,
  );
  await js(driver, 'renderNotesPanel()');
  const panel = await js(driver, `const items = [...document.querySelectorAll('#notes-list .hl-note-item')];
    return { items: items.length, withNotes: state.highlights.filter((h) => h.bookKey === getCurrentBookKey() && h.note).length };`);
  assert.deepEqual(panel, { items: 4, withNotes: 2 });

  await pointerClick(driver, '#menu-btn');
  await pointerClick(driver, By.xpath("//button[contains(@class,'menu-item') and normalize-space(.)='Highlights & depth report']"));
  const report = pdfText(await downloaded(driver, join(run.profile.home, 'Downloads'), 'tavro-annotation-report.pdf'));
  for (const mark of marks) assert.ok(report.includes(mark.text), `the report lacks "${mark.text}":\n${report}`);
  for (const note of marks.map((m) => m.note).filter(Boolean)) assert.ok(report.includes(`→ ${note}`), `the report lacks the note "${note}"`);
  assert.match(report, /4 highlights · 0 bookmarks · 2 notes · 2 unique tags/);
  assert.match(report, /4 TOTAL HIGHLIGHTS 2 WITH NOTES 2 TAGGED 0 BOOKMARKS/);
});

function atomFeed(base) {
  return `<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/" xmlns:arxiv="http://arxiv.org/schemas/atom">
  <opensearch:totalResults>1</opensearch:totalResults>
  <entry><id>http://arxiv.org/abs/2402.00001v1</id><published>2024-02-01T00:00:00Z</published>
    <title>Error-correcting codes: a survey</title><summary>About codes.</summary>
    <author><name>Ada Lovelace</name></author><author><name>Grace Hopper</name></author>
    <link title="pdf" href="${base}/files/paper.pdf" rel="related"/><arxiv:primary_category term="cs.IT"/></entry>
</feed>`;
}

async function startFakeArxiv() {
  const server = createServer((request, response) => {
    const url = new URL(request.url, base);
    if (url.pathname === '/api/query') {
      response.writeHead(200, { 'content-type': 'application/atom+xml' });
      return response.end(atomFeed(base));
    }
    if (url.pathname === '/files/paper.pdf') {
      response.writeHead(200, { 'content-type': 'application/pdf' });
      return response.end(readFileSync(fixture(SAMPLE_PDF)));
    }
    response.writeHead(404, { 'content-type': 'text/plain' });
    return response.end('not found');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  const base = `http://127.0.0.2:${server.address().port}`;
  return { base, close: () => server.close() };
}

test('a paper opened from a research search keeps the title and authors of the result', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const fake = await startFakeArxiv();
  t.after(() => fake.close());
  const env = { TAVRO_TEST_SERVICE_URLS: JSON.stringify({ gutendex: fake.base, arxiv: fake.base, openalex: fake.base }) };
  const profile = makeProfile();
  t.after(() => profile.remove());
  const first = await startReader({ profile, env });
  try {
    const { driver } = first;
    await pointerClick(driver, '#library-btn');
    await pointerClick(driver, '#lib-tab-research');
    await pointerClick(driver, By.xpath("//div[contains(@class,'research-card')][.//div[@class='research-title' and .='Error-correcting codes: a survey']]//button[.='Open PDF']"));
    await driver.wait(() => js(driver, "return state.fileType === 'pdf' && !!state._libId"), 60000, 'the paper is opened and stored');
    await driver.wait(async () => (await inPage(driver, 'return (await libGet(state._libId))?.author ?? null;')) !== null, 20000, 'the record has its authors');
  } finally {
    await first.quit();
  }
  const second = await startReader({ profile, env });
  t.after(() => second.quit());
  const [record] = await inPage(second.driver, 'return await libGetAll();');
  assert.deepEqual([record.name, record.title, record.author, record._nativeFs], ['Errorcorrecting_codes_a_survey.pdf', 'Error-correcting codes: a survey', 'Ada Lovelace, Grace Hopper', true]);
});

// Whether any text shown in the window (not hidden, not a leftover faded out) calls the received
// annotations unsaved.
const SAYS_UNSAVED = `return [...document.querySelectorAll('body *')].some((node) =>
  node.children.length === 0 && node.getClientRects().length > 0 && getComputedStyle(node).visibility !== 'hidden' &&
  /not saved to your library/.test(node.textContent));`;

async function writeTxtBundle(folder) {
  const { default: JSZip } = await import('jszip');
  const book = readFileSync(fixture(SAMPLE_TXT));
  const zip = new JSZip();
  zip.file('book.txt', book);
  zip.file(
    'annotations.json',
    JSON.stringify({
      version: 1,
      highlights: [{ id: 1, bookKey: 'sender', text: 'a truth universally acknowledged', color: 'teal', page: 1, note: 'from a friend', tags: [], ts: '2026-01-01T00:00:00.000Z' }],
      bookmarks: [{ id: 2, bookKey: 'sender', label: 'The ball', page: 3, fileType: 'txt', epubHref: null, ts: '2026-01-01T00:00:00.000Z' }],
    }),
  );
  zip.file('manifest.json', JSON.stringify({ _tvb: true, version: 1, title: 'Pride and Prejudice', fileName: 'pride-and-prejudice-pg1342.txt', fileType: 'txt', fileSize: book.length }));
  const path = join(folder, 'from-a-friend.tvb');
  writeFileSync(path, await zip.generateAsync({ type: 'uint8array', compression: 'DEFLATE' }));
  return path;
}

// One generous limit for what the window shows after an action on a busy machine.
const LIMIT = 180000;

// The save prompt covers the page once the book is shown: wait for it, then skip it as a person does.
async function skipSavePrompt(driver) {
  await driver.wait(() => js(driver, "return document.getElementById('save-prompt').classList.contains('open')"), LIMIT, 'the save prompt');
  await pointerClick(driver, By.xpath("//div[@id='save-prompt']//button[normalize-space()='Skip for now']"));
  await driver.wait(() => js(driver, "return !document.getElementById('save-prompt-backdrop').classList.contains('open')"), LIMIT, 'the prompt closed');
}

test('a received bundle integrated without saving its book keeps its annotations, and nothing still calls them unsaved', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  t.after(() => profile.remove());
  const bundlePath = await writeTxtBundle(profile.home);
  const name = 'pride-and-prejudice-pg1342.txt';

  const first = await startReader({ profile });
  try {
    const { driver } = first;
    await openThroughChooser(driver, bundlePath);
    await skipSavePrompt(driver);
    await driver.wait(() => js(driver, "return !!document.querySelector('#tvb-sandbox-banner .tvb-banner-integrate')"), LIMIT, 'the banner');
    await pointerClick(driver, '#tvb-sandbox-banner .tvb-banner-integrate');
    await pointerClick(driver, By.xpath("//*[@id='confirm-dialog']//button[normalize-space()='Integrate']"));
    await driver.wait(() => js(driver, "return document.getElementById('notif')?.textContent === 'Integrated 1 highlights and 1 bookmarks ✓'"), LIMIT, 'the integration notice');
    const banner = await js(driver, "return document.getElementById('tvb-sandbox-banner')?.textContent ?? null");
    assert.equal(await js(driver, SAYS_UNSAVED), false, `a shown text still calls the annotations unsaved: ${banner}`);
    // The book itself stays out of the library until the user saves it, which the header offers.
    assert.equal(await inPage(driver, 'return (await libGetAll()).length;'), 0);
    assert.equal(await js(driver, "return document.getElementById('btn-add-lib').offsetParent !== null"), true, 'the header offers to save the book');
    await waitForStoredSetting(first, 'tavro_highlights');
    await waitForStoredSetting(first, 'tavro_bookmarks');
  } finally {
    await first.quit();
  }

  // After a restart the annotations are the user's own, and integrating added no book.
  const second = await startReader({ profile });
  t.after(() => second.quit());
  const { driver } = second;
  assert.equal(await inPage(driver, 'return (await libGetAll()).length;'), 0, 'integration alone adds no book to the library');
  const kept = await js(driver, 'return { highlights: state.highlights.map((h) => [h.text, h._integrated]), bookmarks: state.bookmarks.map((b) => [b.label, b.page]) }');
  assert.deepEqual(kept, { highlights: [['a truth universally acknowledged', true]], bookmarks: [['The ball', 3]] });
  // The same book opened again lists the highlight in its notes as the user's own, with no banner.
  await openThroughChooser(driver, fixture(SAMPLE_TXT));
  await driver.wait(() => js(driver, "return state.fileName === arguments[0] && state.totalPages > 1 && !document.getElementById('loading').classList.contains('active')", name), LIMIT, 'the book opened again');
  await skipSavePrompt(driver);
  await pointerClick(driver, By.xpath("//button[contains(@class,'ptab') and normalize-space()='Notes']"));
  await driver.wait(() => js(driver, "return document.querySelectorAll('#notes-list .hl-note-item').length > 0"), LIMIT, 'the notes listed');
  const listed = await js(driver, "return [...document.querySelectorAll('#notes-list .hl-note-item')].map((item) => ({ text: item.textContent, received: item.classList.contains('note-item-sandboxed') }))");
  assert.equal(listed.length, 1, JSON.stringify(listed));
  assert.ok(listed[0].text.includes('a truth universally acknowledged') && !listed[0].received, JSON.stringify(listed));
  assert.equal(await js(driver, "return !!document.getElementById('tvb-sandbox-banner')"), false);
});
