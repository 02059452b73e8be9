// An entity page's mention, clicked, brings its own sentence into view on a long text page, and
// marks the name there apart from the name's other occurrences on the page. Real clicks; the
// sample novel as a text book.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, openInPage, clearSavePrompt, skipWithoutFixtures } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickElement } from './pointer.js';

const skip = skipWithoutFixtures({ skip() {} }) ? 'no fixtures' : false;

const { run, js } = readerForFile({ when: !skip });

// The marks of the jump that lie in the visible part of the reading area, each with the text that
// follows it, and whether it is the one marked apart.
const MARKS_IN_VIEW = `
  const area = document.getElementById('canvas-area').getBoundingClientRect();
  return [...document.querySelectorAll('#txt-viewer mark.tavro-search')].filter((mark) => {
    const r = mark.getBoundingClientRect();
    return r.height > 0 && r.top >= area.top && r.bottom <= area.bottom;
  }).map((mark) => {
    const range = document.createRange();
    range.setStartAfter(mark);
    range.setEnd(document.getElementById('txt-viewer'), document.getElementById('txt-viewer').childNodes.length);
    return { after: range.toString().replace(/\\s+/g, ' ').slice(0, 60), apart: mark.classList.contains('tavro-search-focus') };
  });`;

test('a mention of a person far down a long text page is brought into view and marked apart', { skip, timeout: 300000 }, async () => {
  await openInPage(run.driver, fixture('txt/pride-and-prejudice-pg1342.txt'));
  await run.driver.wait(
    () => js("return state.fileName === 'pride-and-prejudice-pg1342.txt' && state.txtPages.length > 0 && !document.getElementById('loading').classList.contains('active')"),
    120000,
    'the novel shown',
  );
  await clearSavePrompt(run.driver);
  await run.driver.wait(() => js('return !!state.nlp && (state.nlp.entities || []).some((e) => e.name === "Mrs")'), 120000, 'the analysis has run');

  // A mention whose sentence lies low on a long page that names the entity higher up as well.
  const cases = [{ name: 'Mrs', listed: 'An invitation to dinner was soon afterwards dispatched', after: 'Bennet planned the courses' }];
  for (const { name, listed, after } of cases) {
    const page = await js(
      `const squash = (t) => String(t || '').replace(/<[^>]*>/g, ' ').replace(/\\s+/g, ' ');
       return state.txtPages.findIndex((p) => squash(p.text || p.html).includes(arguments[0])) + 1;`,
      listed,
    );
    assert.ok(page > 0, `the page of "${listed}"`);
    await js("document.getElementById('canvas-area').scrollTop = 0; renderTxtPage(1)");
    await js('openEntityPage(arguments[0])', name);
    await run.driver.wait(() => js("return document.querySelectorAll('#ep-mentions .ep-mention').length > 3"), 20000, `${name}'s mentions listed`);
    const n = await js(
      "return [...document.querySelectorAll('#ep-mentions .ep-mention-text')].findIndex((e) => e.textContent.replace(/\\s+/g, ' ').includes(arguments[0]))",
      listed,
    );
    assert.ok(n >= 0, `the mention "${listed}" listed`);
    await js("document.querySelectorAll('#ep-mentions .ep-mention')[arguments[0]].scrollIntoView({ block: 'center' })", n);
    await clickElement(run.driver, '#ep-mentions .ep-mention', 0.5, 0.5, n);
    await run.driver.wait(async () => {
      const marks = await js(MARKS_IN_VIEW);
      return marks.some((m) => m.apart && m.after.includes(after));
    }, 20000, `the mention "${listed}" in view and marked apart`).catch(async (err) => {
      const seen = await js(`const area = document.getElementById('canvas-area');
        const focus = document.querySelector('#txt-viewer mark.tavro-search-focus');
        return { page: state.currentPage, scrollTop: area.scrollTop, height: area.clientHeight, marks: document.querySelectorAll('#txt-viewer mark.tavro-search').length,
          focusTop: focus ? focus.getBoundingClientRect().top - area.getBoundingClientRect().top : null,
          focusAfter: focus ? focus.parentElement.textContent.slice(0, 80) : null }`);
      throw new Error(`${err.message}: ${JSON.stringify(seen)}`);
    });
    assert.equal(await js('return state.currentPage'), page);
    const apart = await js("return [...document.querySelectorAll('#txt-viewer mark.tavro-search.tavro-search-focus')].map((m) => m.textContent)");
    assert.deepEqual(apart, [name], 'only the mention itself is marked apart');
    assert.ok((await js("return document.querySelectorAll('#txt-viewer mark.tavro-search:not(.tavro-search-focus)').length")) > 0, 'the other occurrences stay marked');
    // It stays in view once the page has settled.
    await js('return new Promise((r) => setTimeout(r, 0)).then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))');
    const settled = await js(MARKS_IN_VIEW);
    assert.ok(settled.some((m) => m.apart && m.after.includes(after)), `still in view: ${JSON.stringify(settled)}`);
  }
});
