// Searching and looking words up in the real window: in-book search on a text book and on a PDF
// marks the right page, the concordance of a Words row goes to its sentence, library search finds
// two library books and opens the other one at its page, and full-text copies stay out of local
// storage, so a nearly full local storage still takes a new highlight.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { fixture, fixturesDir, inPage, clearSavePrompt, openInPage } from './harness.js';
import { readerForFile } from './reader-for-file.js';

const PRIDE_TXT = fixture('txt/pride-and-prejudice-pg1342.txt');
const MOBY_TXT = fixture('txt/moby-dick-pg2701.txt');
const PRIDE_PDF = fixture('pdf/pride-and-prejudice-pg1342.pdf');
const skip = existsSync(fixturesDir) ? false : `sample documents not found at ${fixturesDir}`;
// One generous limit for what the window shows after an action: it holds on a small, busy machine.
const LIMIT = 60000;

const { run, js } = readerForFile({
  when: !skip,
  ready: async () => {
    await run.driver.manage().setTimeouts({ script: 180000 });
  },
});

const until = (check, ms, what) => run.driver.wait(() => js(`return !!(${check})`), ms, what);

const UNTIL = `const until = async (check, ms = 60000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
  return false;
};`;

async function open(path, name = path.split('/').pop()) {
  await openInPage(run.driver, path, name);
}

async function openText(path) {
  await open(path);
  await until(
    "state.txtPages.length > 0 && document.querySelectorAll('#txt-viewer p').length > 0 && !document.getElementById('loading').classList.contains('active') && state.nlp",
    120000,
    'text book open and analysed',
  );
}

// Highlights a run of words on the text page shown; answers the number of highlight marks.
function highlightOnPage() {
  return js(`const viewer = document.getElementById('txt-viewer');
    const walker = document.createTreeWalker(viewer, NodeFilter.SHOW_TEXT);
    let node = walker.nextNode();
    while (node && (node.nodeValue.trim().length < 40 || node.parentElement.closest('style, script, nav'))) node = walker.nextNode();
    const range = document.createRange();
    range.setStart(node, 0);
    range.setEnd(node, 30);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    node.parentElement.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));`)
    .then(() => until("document.getElementById('sel-toolbar').classList.contains('visible')", LIMIT, 'selection toolbar'))
    .then(() => js(`document.querySelector('#sel-toolbar [data-color="yellow"]').click()`));
}

test('in-book search on a text book marks the clicked hit’s page and closing clears it', { skip, timeout: 240000 }, async () => {
  await openText(PRIDE_TXT);
  await clearSavePrompt(run.driver);
  await js('renderTxtPage(1)');
  await highlightOnPage();
  await until("document.querySelectorAll('#txt-viewer mark.tavro-hl').length > 0", LIMIT, 'highlight painted');

  await js('openSearch()');
  const input = await run.driver.wait(async () => {
    const found = await run.driver.findElement(By.id('search-input'));
    return (await found.isDisplayed()) ? found : null;
  }, LIMIT);
  await input.sendKeys('Pemberley');
  await until("document.querySelectorAll('#search-results .search-result').length > 1", LIMIT, 'hits listed');
  const count = await js("return document.getElementById('search-count').textContent");
  assert.match(count, /^\d+ results found$/);

  const entries = await run.driver.findElements(By.css('#search-results .search-result'));
  const target = entries[entries.length - 1];
  const label = await target.findElement(By.css('.search-result-pg')).getText();
  const page = Number(label.replace('Page ~', ''));
  assert.ok(page > 1, label);
  await target.click();
  await until(`state.currentPage === ${page} && document.querySelectorAll('#txt-viewer mark.tavro-search').length > 0`, LIMIT, 'hit page marked');
  const marked = await js("return [...document.querySelectorAll('#txt-viewer mark.tavro-search')].map((m) => m.textContent.toLowerCase())");
  assert.ok(marked.every((t) => 'pemberley'.includes(t)) && marked.join('').includes('pemberley'), marked.join('|'));

  await js('renderTxtPage(1)');
  await until("document.querySelectorAll('#txt-viewer mark.tavro-hl').length > 0", LIMIT, 'highlight painted again');
  const hlBefore = await js("return document.querySelectorAll('#txt-viewer mark.tavro-hl').length");
  await run.driver.findElement(By.css('#search-box .search-close')).click();
  await until("document.querySelectorAll('#txt-viewer mark.tavro-search').length === 0", LIMIT, 'search marks cleared');
  const after = await js(`return {
    hl: document.querySelectorAll('#txt-viewer mark.tavro-hl').length,
    results: document.getElementById('search-results').children.length,
    last: state._lastSearch,
    box: document.getElementById('search-box').classList.contains('open'),
  }`);
  assert.deepEqual(after, { hl: hlBefore, results: 0, last: null, box: false });
});

test('a Words row opens the concordance and an entry goes to its page', { skip, timeout: 120000 }, async () => {
  await js("switchPTab('words', document.querySelectorAll('.ptab')[2])");
  const row = await run.driver.wait(async () => (await run.driver.findElements(By.css('#kw-list .kw-row')))[0], LIMIT);
  const lemma = await row.getAttribute('data-lemma');
  await row.click();
  await until("document.querySelectorAll('#conc-results .conc-item').length > 0", LIMIT, 'concordance filled');
  const head = await js("return { word: document.getElementById('conc-word').textContent, count: document.getElementById('conc-count').textContent }");
  assert.equal(head.word, lemma.replace(/[^a-z']/g, ''));
  assert.match(head.count, /^\d+ occurrences?$/);
  const items = await run.driver.findElements(By.css('#conc-results .conc-item'));
  const item = items[Math.min(items.length - 1, 40)];
  const place = await js("return arguments[0].querySelector('.conc-item-pg').textContent", item);
  await js('renderTxtPage(1)');
  await item.click();
  const expected = Number(place.replace('p. ', ''));
  await until(`state.currentPage === ${expected}`, LIMIT, 'concordance entry page shown').catch(() => {});
  const where = await js('return { page: state.currentPage, total: state.totalPages, pages: state.txtPages.length }');
  assert.equal(where.page, expected, `${place} ${JSON.stringify(where)}`);
  assert.equal(await js("return document.getElementById('concordance-modal').classList.contains('open')"), false);
});

test('in-book search in a PDF marks the hit’s words on its text layer', { skip, timeout: 240000 }, async () => {
  await open(PRIDE_PDF);
  await until("state.fileType === 'pdf' && state.pdfPageOffsets.length > 10 && document.querySelector('.pdf-text-layer span')", 120000, 'PDF open');
  await clearSavePrompt(run.driver);
  await js("searchForWord('Netherfield')");
  await until("document.querySelectorAll('#search-results .search-result').length > 3", LIMIT, 'PDF hits listed');
  const entry = (await run.driver.findElements(By.css('#search-results .search-result')))[3];
  const page = Number((await entry.findElement(By.css('.search-result-pg')).getText()).replace('Page ~', ''));
  await js("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].click()", entry);
  await until(
    `state.currentPage === ${page} && document.querySelectorAll('.pdf-page-wrap .textLayer mark.tavro-search').length > 0`,
    30000,
    'hit marked on the PDF text layer',
  );
  const words = await js("return [...document.querySelectorAll('.textLayer mark.tavro-search')].map((m) => m.textContent).join('').toLowerCase()");
  assert.ok(words.includes('netherfield'), words);
  await js('closeSearch()');
  assert.equal(await js("return document.querySelectorAll('.textLayer mark.tavro-search').length"), 0);
});

test('library search finds two opened library books and opens the other at the hit’s page', { skip, timeout: 300000 }, async () => {
  // Both books enter the library from the save prompt, then are opened from it (which keeps their copies).
  const ids = await inPage(
    run.driver,
    `${UNTIL}
     const ids = [];
     for (const [path, name] of args) {
       const bytes = await TavroNative.readFile(path);
       loadFile(new File([new Uint8Array(bytes)], name));
       if (!(await until(() => document.getElementById('save-prompt').classList.contains('open') && state.fileName === name, 120000))) return { error: 'no save prompt for ' + name };
       document.getElementById('save-btn-local').click();
       if (!(await until(() => state._libId, 120000))) return { error: 'not saved: ' + name + ' ' + document.getElementById('save-prompt').className };
       ids.push(state._libId);
     }
     for (const id of ids) {
       await openFromLibrary(id);
       if (!(await until(() => state._libId === id && state.fullText && !document.getElementById('loading').classList.contains('active'), 120000))) return { error: 'not reopened' };
       for (const end = Date.now() + 120000; Date.now() < end && !(await TavroFullTexts.readPrefix(id, 1)); ) await new Promise((r) => setTimeout(r, 100));
     }
     const stored = await Promise.all(ids.map((id) => TavroFullTexts.readPrefix(id, 30)));
     return { ids, stored, keys: Object.keys(localStorage).filter((k) => k.startsWith('tavro_ft_')) };`,
    [PRIDE_TXT, 'pride.txt'],
    [MOBY_TXT, 'moby.txt'],
  );
  assert.equal(ids.error, undefined, ids.error);
  assert.ok(ids.stored.every((text) => typeof text === 'string' && text.length === 30), JSON.stringify(ids.stored));
  assert.deepEqual(ids.keys, []);
  const [prideId, mobyId] = ids.ids;

  await js('openXSearch()');
  const input = await run.driver.findElement(By.id('xsearch-input'));
  await input.sendKeys('captain');
  await until("/^\\d+ results? in 2 books$/.test(document.getElementById('xs-status').textContent)", 20000, 'both books found');
  const titles = await js("return [...document.querySelectorAll('.xs-book-group .xs-book-title')].map((n) => n.textContent)");
  assert.equal(titles.length, 2);

  const groups = await run.driver.findElements(By.css('.xs-book-group'));
  const other = groups[1];
  const hits = await other.findElements(By.css('.xs-hit'));
  const hit = hits[hits.length - 1];
  const page = Number((await hit.findElement(By.css('.xs-hit-loc')).getText()).replace('p. ', ''));
  assert.ok(page > 1);
  await hit.click();
  await until(`state._libId === ${JSON.stringify(prideId)} && state.currentPage === ${page}`, 120000, 'other book opened at the hit page');
  assert.equal(await js("return document.getElementById('xsearch-modal').classList.contains('open')"), false);
  assert.notEqual(mobyId, prideId);
});

test('with local storage nearly full a new highlight still saves', { skip, timeout: 240000 }, async () => {
  const filled = await js(`let n = 0;
    for (let size = 512 * 1024; size >= 4 * 1024; ) {
      try { localStorage.setItem('e2e_fill_' + n, 'x'.repeat(size)); n += 1; } catch { size = size / 2; }
    }
    localStorage.removeItem('e2e_fill_' + (n - 1));
    return n;`);
  assert.ok(filled > 2);
  try {
    // Reopening a library book refreshes its full-text copy, which no longer goes to local storage.
    // The pages on screen stay until the reopen's reset: wait for the reopened book's own pages.
    await js('window.__pagesBefore = state.txtPages; openFromLibrary(state._libId)');
    await until("state.txtPages !== window.__pagesBefore && state.txtPages.length > 0 && !document.getElementById('loading').classList.contains('active')", 120000, 'reopened');
    await js('renderTxtPage(3)');
    await until("document.querySelectorAll('#txt-viewer p').length > 0", LIMIT, 'page shown');
    const before = await js("return JSON.parse(localStorage.getItem('tavro_highlights') || '[]').length");
    await highlightOnPage();
    const stored = await js("return JSON.parse(localStorage.getItem('tavro_highlights') || '[]').length");
    assert.equal(stored, before + 1);
  } finally {
    await js("for (const k of Object.keys(localStorage)) if (k.startsWith('e2e_fill_')) localStorage.removeItem(k);");
  }
});

test('a search over many books shows the groups in view and the next ones as the list is scrolled', { skip, timeout: 300000 }, async () => {
  const COUNT = 80;
  const made = await inPage(
    run.driver,
    `const [count] = args;
     const filler = 'Plain words about the weather and the road fill this sentence. '.repeat(4);
     // One clock reading for all: a turn of this loop can take over a second on a busy machine, and
     // book i must stay more recently opened than book i + 1.
     const now = Date.now();
     for (let i = 0; i < count; i += 1) {
       const id = 'many_' + i;
       await libPut({ id, name: 'many-' + i + '.txt', title: 'Many ' + i, fileType: 'txt', totalPages: 10, lastOpened: now - i * 1000 });
       await TavroFullTexts.save(id, filler + 'The quillwort grows by the water in book number ' + i + '. ' + filler);
     }
     return { made: count };`,
    COUNT,
  );
  assert.equal(made.error, undefined, made.error);
  await js('openXSearch()');
  await (await run.driver.findElement(By.id('xsearch-input'))).sendKeys('quillwort');
  await until(`document.getElementById('xs-status').textContent === '${COUNT} results in ${COUNT} books'`, LIMIT, 'every book counted');
  const drawn = await js("return document.querySelectorAll('#xs-results .xs-book-group').length");
  assert.ok(drawn > 0 && drawn < COUNT, `groups drawn at first: ${drawn}`);
  // Scrolling the list to its end, again and again, brings every group in turn.
  await run.driver.wait(
    () => js(`const list = document.getElementById('xs-results');
      list.scrollTop = list.scrollHeight;
      return list.querySelectorAll('.xs-book-group').length === ${COUNT};`),
    LIMIT,
    'every group drawn after scrolling',
  );
  const titles = await js("return [...document.querySelectorAll('#xs-results .xs-book-title')].map((n) => n.textContent)");
  assert.deepEqual(
    titles,
    Array.from({ length: COUNT }, (_, i) => `Many ${i}`),
  );
  await js('closeXSearch()');
});
