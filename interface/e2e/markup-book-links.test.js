// HTML and Markdown books as one scrolling page: a link to a place inside the book, clicked as a
// person clicks it, brings that place into view, and one whose place is not in the book says so;
// a Markdown book's leading front matter is neither shown nor listed in the contents, while a rule
// and a heading that only look like it, and an HTML book's internal DTD, leave its top as written.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openInPage, clearSavePrompt, fixture, skipWithoutFixtures } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickElement } from './pointer.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-markup-links-e2e-'));

const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

const notice = () => js("return document.getElementById('notif')?.textContent ?? ''");
const filler = (word, n) => Array.from({ length: n }, (_, i) => `${word} paragraph ${i} goes on and on about the quiet town and its people.`);

async function openBook(path) {
  await openInPage(run.driver, path);
  const name = path.split('/').pop();
  await run.driver.wait(
    () =>
      js(
        `return state.fileName === arguments[0] && !!document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1
           && !document.getElementById('loading').classList.contains('active')`,
        name,
      ),
    60000,
    `${name} shown`,
  );
  await clearSavePrompt(run.driver);
}

// Where an element sits in the reading area: its top against the area's visible top and bottom.
const PLACE = `const el = document.querySelector(arguments[0]);
  const area = document.getElementById('canvas-area').getBoundingClientRect();
  if (!el) return null;
  const r = el.getBoundingClientRect();
  return { top: r.top - area.top, height: area.height };`;

async function clickLink(selector) {
  await js("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' })", selector);
  await clickElement(run.driver, selector);
}

const books = [
  {
    kind: 'HTML',
    name: 'linked-book.html',
    body: () => `<!doctype html><html><head><title>Linked Book</title></head><body>
      <p><a id="to-far" href="#far-place">Go to the far place</a> · <a id="to-missing" href="#no-such-place">Nowhere</a></p>
      ${filler('Early', 120).map((p) => `<p>${p}</p>`).join('\n')}
      <h2 id="far-place">The Far Place</h2><p>Arrived at the far place.</p>
      ${filler('Late', 40).map((p) => `<p>${p}</p>`).join('\n')}
      <p><a id="back-up" href="#top-of-book">Back up</a></p></body></html>`,
    target: '#txt-viewer h2',
  },
  {
    kind: 'Markdown',
    name: 'linked-book.md',
    body: () => [
      '[Go to the far place](#the-far-place) and [nowhere](#no-such-place)',
      '',
      ...filler('Early', 120).flatMap((p) => [p, '']),
      '## The Far Place',
      '',
      'Arrived at the far place.',
      '',
      ...filler('Late', 40).flatMap((p) => [p, '']),
    ].join('\n'),
    target: '#txt-viewer h2',
  },
];

for (const book of books) {
  test(`${book.kind}: an in-book link scrolls to its target; a link to a missing place gives a notice`, async () => {
    const path = join(work, book.name);
    writeFileSync(path, book.body());
    await openBook(path);
    const frame = '#txt-viewer .book-frame';
    await followLink(`${frame} a[href$="far-place"]`, book.target);
    await js("document.getElementById('notif')?.classList.remove('show')");
    await clickLink(`${frame} a[href="#no-such-place"]`);
    await run.driver.wait(async () => (await notice()).includes('not in this book'), 10000, 'a notice for a missing target');
  });
}

// The sample books' own contents links.
const samples = [
  { kind: 'HTML sample', file: 'html/pride-and-prejudice-pg1342-h.htm', link: 'a[href="#link2HCH0005"]', target: '[id="user-content-link2HCH0005"]' },
  { kind: 'Markdown sample', file: 'md/public-apis-README.md', link: 'a[href="#books"]', target: '[id="user-content-books"]' },
];

for (const sample of samples) {
  test(`${sample.kind}: a contents link of the book scrolls to its chapter`, async (t) => {
    if (skipWithoutFixtures(t)) return;
    await openBook(fixture(sample.file));
    await followLink(`#txt-viewer .book-frame ${sample.link}`, sample.target);
  });
}

async function followLink(link, target) {
  const before = await js(PLACE, target);
  assert.ok(before && before.top > before.height, `the target starts below the view (${JSON.stringify(before)})`);
  await clickLink(link);
  await run.driver.wait(
    async () => {
      const place = await js(PLACE, target);
      return place && place.top >= -2 && place.top < place.height / 2;
    },
    15000,
    'the link brought its target into view',
  );
  // It stays there.
  await js('return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))');
  const after = await js(PLACE, target);
  assert.ok(after.top >= -2 && after.top < after.height / 2, `the target stays in view (${JSON.stringify(after)})`);
}

test('Markdown front matter is not shown and is not a contents entry; the rest converts as before', async () => {
  const cases = [
    { name: 'front-dashes.md', closing: '---' },
    { name: 'front-dots.md', closing: '...' },
  ];
  for (const { name, closing } of cases) {
    const path = join(work, name);
    writeFileSync(
      path,
      ['---', 'title: Hidden Matter Title', 'author: Someone Secret', 'tags: [one, two]', closing, '', '# First Real Heading', '',
        'The book begins here.', '', '---', '', '## Second Heading', '', 'More *text* follows.', ''].join('\n'),
    );
    await openBook(path);
    const shown = await js(`const frame = document.querySelector('#txt-viewer .book-frame');
      return { text: frame.textContent, first: frame.firstElementChild?.localName, rules: frame.querySelectorAll('hr').length,
        headings: [...frame.querySelectorAll('h1, h2, h3')].map((h) => h.textContent.trim()),
        contents: [...document.querySelectorAll('#toc-list .toc-item')].map((e) => e.textContent.trim()),
        emphasis: frame.querySelectorAll('em').length }`);
    assert.ok(!shown.text.includes('Hidden Matter Title') && !shown.text.includes('Someone Secret'), `${name}: front matter shown: ${shown.text.slice(0, 120)}`);
    assert.equal(shown.first, 'h1', name);
    assert.deepEqual(shown.headings, ['First Real Heading', 'Second Heading'], name);
    assert.deepEqual(shown.contents, ['First Real Heading', 'Second Heading'], name);
    assert.equal(shown.rules, 1, `${name}: the rule in the body stays`);
    assert.equal(shown.emphasis, 1, name);
    assert.ok(!(await js('return state.fullText')).includes('Someone Secret'), `${name}: front matter in the analysed text`);
  }
});

test('what only looks like front matter, and an HTML book\'s internal DTD: the top of the book shows its own text', async () => {
  const cases = [
    {
      name: 'rule-and-heading.md',
      body: '---\nChapter One: The Storm\n---\n\nThe rain came down on the quiet town.\n',
      expect: { headings: ['Chapter One: The Storm'], rules: 1, starts: 'Chapter One: The Storm' },
    },
    {
      name: 'two-rules.md',
      body: '---\n---\nThe rain came down on the quiet town.\n',
      expect: { headings: [], rules: 2, starts: 'The rain came down' },
    },
    {
      name: 'internal-dtd.html',
      body: '<!DOCTYPE html [ <!ENTITY j "x"> ]>\n<html><head><title>Declared</title></head><body><h1>The First Heading</h1><p>The rain came down on the quiet town.</p></body></html>',
      expect: { headings: ['The First Heading'], rules: 0, starts: 'The First Heading' },
    },
  ];
  // Every book is opened and looked at; what any of them shows wrong is reported together.
  const wrong = [];
  for (const { name, body, expect } of cases) {
    const path = join(work, name);
    writeFileSync(path, body);
    await openBook(path);
    const shown = await js(`const frame = document.querySelector('#txt-viewer .book-frame');
      return { text: frame.textContent.trim(), rules: frame.querySelectorAll('hr').length,
        headings: [...frame.querySelectorAll('h1, h2, h3')].map((h) => h.textContent.trim()) }`);
    const seen = { headings: shown.headings, rules: shown.rules, starts: shown.text.slice(0, expect.starts.length) };
    const declaration = /\]>|<!ENTITY/.test(shown.text);
    if (JSON.stringify(seen) !== JSON.stringify(expect) || declaration || !shown.text.includes('The rain came down on the quiet town.')) {
      wrong.push(`${name} shows ${JSON.stringify({ ...seen, declaration })}, not ${JSON.stringify(expect)}`);
    }
  }
  assert.deepEqual(wrong, []);
});
