// Jumps to a found passage land on it: after a click on a hit of the in-book search, the
// concordance, the entity page or the library-wide search, the page is shown with the hit marked
// and scrolled into view, on long text pages and in a long EPUB section. Real clicks and keys.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { fixture, fixturesDir, openInPage, clearSavePrompt } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickElement } from './pointer.js';

const haveFixtures = existsSync(fixturesDir);

const { run, js: exec } = readerForFile({ when: haveFixtures });

// The search marks lying inside the visible part of the reading area (of the EPUB frame's view
// for an EPUB), with the area's scroll offset: a hit shown from the page's top would be out of view.
const MARKS_IN_VIEW = `
  const frame = document.querySelector('#epub-container iframe');
  const docs = state.fileType === 'epub' && frame ? [[frame.contentDocument, frame.getBoundingClientRect()]] : [[document, { left: 0, top: 0 }]];
  const area = (state.fileType === 'epub' ? document.getElementById('epub-container') : document.getElementById('canvas-area')).getBoundingClientRect();
  const inView = [];
  for (const [doc, at] of docs) {
    for (const mark of doc.querySelectorAll('mark.tavro-search')) {
      const r = mark.getBoundingClientRect();
      const top = at.top + r.top, bottom = at.top + r.bottom;
      if (r.height > 0 && top >= area.top && bottom <= area.bottom) inView.push(mark.textContent);
    }
  }
  return inView;`;

async function openText(relative) {
  await openInPage(run.driver, fixture(relative));
  await run.driver.wait(
    () => exec("return state.fileName === arguments[0] && state.txtPages.length > 0 && document.querySelectorAll('#txt-viewer p').length > 0 && !document.getElementById('loading').classList.contains('active')", relative.split('/').pop()),
    120000,
    `${relative} shown`,
  );
  await clearSavePrompt(run.driver);
}

// The text pages taller than three screens: where a hit far down is out of view from the top.
async function longPageHit(query) {
  return exec(
    `const [query] = arguments;
     const area = document.getElementById('canvas-area');
     let best = -1, bestAt = 0.5;
     for (let i = 0; i < state.searchResults.length; i++) {
       const hit = state.searchResults[i];
       const page = state.txtPages[hit.approxPage - 1];
       const text = page && (page.text || page.html || '');
       if (!text || text.length < 1200) continue;
       const lower = text.toLowerCase(), q = query.toLowerCase();
       // Every occurrence on the page lies low on it: none of them shows from the page's top.
       const first = lower.indexOf(q);
       if (first >= 0 && first / text.length > bestAt) { best = i; bestAt = first / text.length; }
     }
     return best;`,
    query,
  );
}

test('an in-book search hit far down a long text page is marked and in view after its click', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await openText('txt/moby-dick-pg2701.txt');
  await exec("document.getElementById('canvas-area').scrollTop = 0");
  await run.driver.actions().keyDown(Key.CONTROL).sendKeys('f').keyUp(Key.CONTROL).perform();
  await run.driver.wait(() => exec("return document.activeElement?.id === 'search-input'"), 10000, 'the search box has the focus');
  await run.driver.actions().sendKeys('Queequeg').perform();
  await run.driver.wait(() => exec("return document.querySelectorAll('#search-results .search-result').length > 10"), 20000, 'results listed');
  const index = await longPageHit('Queequeg');
  assert.ok(index >= 0, 'a hit far down a long page');
  await exec("document.querySelectorAll('#search-results .search-result')[arguments[0]].scrollIntoView({ block: 'center' })", index);
  await clickElement(run.driver, '#search-results .search-result', 0.5, 0.5, index);
  await run.driver.wait(async () => (await exec(MARKS_IN_VIEW)).some((t) => /queequeg/i.test(t)), 20000, 'the hit is marked and in view');
  assert.ok((await exec("return document.getElementById('canvas-area').scrollTop")) > 0, 'the page was scrolled to the hit');
  await run.driver.actions().sendKeys(Key.ESCAPE).perform();
  await exec('closeSearch()');
});

test('a concordance entry and an entity mention land on their sentence, marked and in view', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await run.driver.wait(() => exec('return !!state.nlp && Array.isArray(state.nlp.entities) && state.nlp.entities.length > 0'), 120000, 'the analysis has run');
  for (const [label, open, item] of [
    ['concordance', "openConcordance('harpoon')", '#conc-results .conc-item'],
    ['entity page', "openEntityPage(state.nlp.entities.find((e) => /Queequeg|Ahab|Stubb/.test(e.name))?.name || state.nlp.entities[0].name)", '#ep-mentions .ep-mention'],
  ]) {
    await exec("document.getElementById('canvas-area').scrollTop = 0; renderTxtPage(1)");
    await exec(open);
    await run.driver.wait(() => exec('return document.querySelectorAll(arguments[0]).length > 3', item), 20000, `${label} listed`);
    // An entry past the first few, whose page is well inside the book.
    const n = await exec('return Math.min(document.querySelectorAll(arguments[0]).length - 1, 6)', item);
    await exec("document.querySelectorAll(arguments[0])[arguments[1]].scrollIntoView({ block: 'center' })", item, n);
    await clickElement(run.driver, item, 0.5, 0.5, n);
    await run.driver.wait(async () => (await exec(MARKS_IN_VIEW)).length > 0, 20000, `the ${label}'s passage is marked and in view`);
  }
});

test('a library-wide search hit in the open book is marked and in view', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await exec("document.getElementById('canvas-area').scrollTop = 0; renderTxtPage(1)");
  await exec('openXSearch()');
  await run.driver.wait(() => exec("return document.activeElement?.id === 'xsearch-input' || !!document.getElementById('xsearch-input')"), 10000);
  await clickElement(run.driver, '#xsearch-input');
  await run.driver.actions().sendKeys('Starbuck').perform();
  await run.driver.wait(() => exec("return document.querySelectorAll('#xs-results .xs-hit').length > 5"), 30000, 'hits listed');
  await clickElement(run.driver, '#xs-results .xs-hit', 0.5, 0.5, 5);
  await run.driver.wait(async () => (await exec(MARKS_IN_VIEW)).some((t) => /starbuck/i.test(t)), 20000, 'the hit is marked and in view');
});

test('an in-book search hit deep in a long EPUB section is marked and in view', { skip: !haveFixtures, timeout: 300000 }, async () => {
  await openInPage(run.driver, fixture('epub/idpf-childrens-literature.epub'));
  await run.driver.wait(() => exec("return state.fileType === 'epub' && (state.fullText || '').length > 10000 && !!document.querySelector('#epub-container iframe')?.contentDocument?.body"), 120000, 'the EPUB open with its text');
  await clearSavePrompt(run.driver);
  await exec('openSearch()');
  await run.driver.wait(() => exec("return document.activeElement?.id === 'search-input'"), 10000, 'the search box has the focus');
  await run.driver.actions().sendKeys('True Charity').perform();
  await run.driver.wait(() => exec("return document.querySelectorAll('#search-results .search-result').length > 0"), 20000, 'results listed');
  // The last hit: the story's own heading, deep in the book's one long section.
  const last = await exec("return document.querySelectorAll('#search-results .search-result').length - 1");
  await clickElement(run.driver, '#search-results .search-result', 0.5, 0.5, last);
  await run.driver.wait(async () => (await exec(MARKS_IN_VIEW)).some((t) => /true charity/i.test(t)), 30000, 'the hit is marked and in view');
  assert.ok((await exec("return [...document.querySelectorAll('#epub-container *')].some((el) => el.scrollTop > 1000)")), 'the section was scrolled far down to the hit');
});
