// An entity page's mention, and a concordance entry, lists the page that shows its sentence, and a
// click on it lands there with that very occurrence marked apart from the word's other occurrences
// on the page. Real clicks: the Entities tab, the entity's row, the mention, the concordance entry;
// the sample novel as a PDF and as an EPUB, whose pages hold unequal shares of the text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fixture, openInPage, clearSavePrompt, skipWithoutFixtures } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickElement } from './pointer.js';

const skip = skipWithoutFixtures({ skip() {} }) ? 'no fixtures' : false;

const { run, js } = readerForFile({ when: !skip });

const NAME = 'Elizabeth';
// 1-based, as a reader counts the list.
const MENTIONS = [5, 41, 300];

// The marks of the jump on the page shown: for each, its text, whether it is marked apart,
// whether it lies in the visible part of the reading area, and the text of its page before and
// after it (white space left out, lower case). In an EPUB, only the section at the shown page.
const SHOWN_MARKS = `
  const squash = (t) => String(t || '').replace(/\\s+/g, '').toLowerCase();
  const roots = [];
  if (state.fileType === 'epub') {
    for (const c of state.epubRendition.getContents()) {
      if (c.sectionIndex === state.currentPage - 1 && c.document.body) roots.push([c.document.body, c.document.defaultView.frameElement.getBoundingClientRect()]);
    }
  } else {
    for (const layer of document.querySelectorAll('.pdf-text-layer[data-page="' + state.currentPage + '"]')) roots.push([layer, { top: 0, left: 0 }]);
  }
  const area = (state.fileType === 'epub' ? document.getElementById('epub-container') : document.getElementById('canvas-area')).getBoundingClientRect();
  const out = [];
  for (const [root, at] of roots) {
    for (const mark of root.querySelectorAll('mark.tavro-search')) {
      const r = mark.getBoundingClientRect();
      const before = root.ownerDocument.createRange();
      before.setStart(root, 0);
      before.setEndBefore(mark);
      const after = root.ownerDocument.createRange();
      after.setStartAfter(mark);
      after.setEnd(root, root.childNodes.length);
      out.push({
        text: mark.textContent,
        apart: mark.classList.contains('tavro-search-focus'),
        inView: r.height > 0 && at.top + r.top >= area.top && at.top + r.bottom <= area.bottom,
        before: squash(before.toString()).slice(-80),
        after: squash(after.toString()).slice(0, 80),
      });
    }
  }
  return { page: state.currentPage, marks: out };`;

const squash = (t) => String(t).replace(/\s+/g, '').toLowerCase();

function commonSuffix(a, b) {
  let n = 0;
  while (n < a.length && n < b.length && a[a.length - 1 - n] === b[b.length - 1 - n]) n += 1;
  return n;
}

function commonPrefix(a, b) {
  let n = 0;
  while (n < a.length && n < b.length && a[n] === b[n]) n += 1;
  return n;
}

async function openEntityRow(name) {
  await clickElement(run.driver, '.ptabs .ptab', 0.5, 0.5, 3);
  await run.driver.wait(() => js("return document.getElementById('ptab-entities').style.display !== 'none' && document.querySelectorAll('#ent-list .ent-row').length > 0"), 20000, 'the Entities tab');
  const row = await js("return [...document.querySelectorAll('#ent-list .ent-row')].findIndex((r) => r.querySelector('.ent-name')?.textContent === arguments[0])", name);
  assert.ok(row >= 0, `${name} in the Entities tab`);
  await js("document.querySelectorAll('#ent-list .ent-row')[arguments[0]].scrollIntoView({ block: 'center' })", row);
  await clickElement(run.driver, '#ent-list .ent-row', 0.5, 0.5, row);
  await run.driver.wait(() => js("return document.getElementById('entity-page').classList.contains('open') && document.querySelectorAll('#ep-mentions .ep-mention').length > 300"), 20000, `${name}'s mentions listed`);
}

const BOOKS = [
  { file: 'pdf/pride-and-prejudice-pg1342.pdf', ready: "state.fileType === 'pdf' && state.pdfPageOffsets.length > 100 && !!document.querySelector('.pdf-text-layer span')" },
  { file: 'epub/pride-and-prejudice-pg1342-epub2-ncx.epub', ready: "state.fileType === 'epub' && state.fullText.length > 100000 && !!document.querySelector('#epub-container iframe')" },
];

for (const { file, ready } of BOOKS) {
  test(`${file}: mentions ${MENTIONS.join(', ')} of ${NAME} and a concordance entry list the page of their sentence and land on it, marked apart`, { skip, timeout: 600000 }, async () => {
    await openInPage(run.driver, fixture(file));
    await run.driver.wait(() => js(`return state.fileName === arguments[0] && ${ready} && !document.getElementById('loading').classList.contains('active')`, file.split('/').pop()), 180000, `${file} open`);
    await clearSavePrompt(run.driver);
    await run.driver.wait(() => js('return !!state.nlp && (state.nlp.entities || []).some((e) => e.name === arguments[0])', NAME), 180000, 'the analysis has run');

    const cases = MENTIONS.map((n) => ({
      label: `mention ${n}`,
      open: () => openEntityRow(NAME),
      items: '#ep-mentions .ep-mention',
      loc: '.ep-mention-loc',
      text: '.ep-mention-text',
      index: async () => n - 1,
      word: NAME,
    }));
    // The concordance's entry for the same sentence as mention 41, by its word "praise".
    cases.push({
      label: 'the concordance entry of "praise" in "I deserve neither such praise"',
      open: async () => {
        await js("openConcordance('praise')");
        await run.driver.wait(() => js("return document.querySelectorAll('#conc-results .conc-item').length > 3"), 20000, 'the concordance listed');
      },
      items: '#conc-results .conc-item',
      loc: '.conc-item-pg',
      text: '.conc-item-ctx',
      index: () => js("return [...document.querySelectorAll('#conc-results .conc-item')].findIndex((e) => e.textContent.includes('I deserve neither such praise'))"),
      word: 'praise',
    });

    for (const { label, open, items, loc, text, index, word } of cases) {
      await open();
      const i = await index();
      assert.ok(i >= 0, `${label} listed`);
      const entry = await js(
        `const item = document.querySelectorAll(arguments[0])[arguments[1]];
         item.scrollIntoView({ block: 'center' });
         return { listed: item.querySelector(arguments[2]).textContent, sentence: item.querySelector(arguments[3]).textContent };`,
        items,
        i,
        loc,
        text,
      );
      await clickElement(run.driver, items, 0.5, 0.5, i);
      const listed = Number(/p\. (\d+)/.exec(entry.listed)?.[1]);
      assert.ok(listed > 0, `${label} lists a page: ${entry.listed}`);

      // The word in the sentence, with the sentence's words before and after it.
      const at = entry.sentence.search(new RegExp(`\\b${word}\\b`, 'i'));
      const before = squash(entry.sentence.slice(0, at)).slice(-40);
      const after = squash(entry.sentence.slice(at + word.length)).slice(0, 40);
      const wanted = Math.min(30, before.length + after.length);
      let seen = null;
      await run.driver
        .wait(async () => {
          // The page listed is the page shown, and there the mark apart is in view (the marks of
          // the jump before stay in the section it leaves until that section goes).
          seen = await js(SHOWN_MARKS);
          const apart = seen.marks.filter((m) => m.apart);
          return seen.page === listed && apart.length > 0 && apart.every((m) => m.inView);
        }, 40000, `${label} shown on the page listed, marked apart and in view`)
        .catch((err) => {
          throw new Error(`${err.message}: listed ${entry.listed}, shown ${JSON.stringify(seen)?.slice(0, 600)}`);
        });
      // A word the page draws with a gap inside it comes in two pieces, both marked apart.
      const apart = seen.marks.filter((m) => m.apart);
      assert.equal(squash(apart.map((m) => m.text).join('')), squash(word), `${label}: only the word itself is marked apart`);
      const agree = commonSuffix(apart[0].before, before) + commonPrefix(apart[apart.length - 1].after, after);
      assert.ok(agree >= wanted, `${label} ("${entry.sentence.slice(0, 60)}…"): the mark apart stands in its sentence (${agree} of ${wanted}): ${JSON.stringify(apart)}`);
    }
  });
}
