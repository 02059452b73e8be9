// Markdown and HTML books in the real window, converted off the page's thread and sanitised a
// piece at a time: what is shown is the markup a whole conversion and a whole sanitising give, a
// Markdown bomb (a few kilobytes of nested brackets, quotes or emphasis, or megabytes of emphasis)
// is refused with a message while the window stays usable, and a book opened afterwards reads as
// usual.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fixture, skipWithoutFixtures, openInPage, clearSavePrompt } from './harness.js';
import { readerForFile } from './reader-for-file.js';

let scratch;
const skip = skipWithoutFixtures({ skip() {} }) ? 'no fixtures' : false;

before(() => {
  if (skip) return;
  scratch = mkdtempSync(join(tmpdir(), 'tavro-markup-'));
});
const { run, js } = readerForFile({
  when: !skip,
  cleanUp: () => {
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  },
});

async function waitShown(fileName) {
  await run.driver.wait(
    () =>
      js(
        `return state.fileName === arguments[0] && !!document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1 &&
           !document.getElementById('loading').classList.contains('active')`,
        fileName,
      ),
    180000,
    `${fileName} shown`,
  );
  await clearSavePrompt(run.driver);
}

// The markup the page's own converter and sanitiser give for the whole book in one go.
const WHOLE_MARKUP = `const kind = arguments[0];
  const text = arguments[1].replace(/^\\uFEFF/, '');
  const box = document.createElement('div');
  // An HTML book's parsed body is sanitised as it stands: written out and parsed again, a <pre> that
  // opens with a blank line would lose it.
  const html = kind === 'md' ? marked.parse(text, { async: false, gfm: true }) : new DOMParser().parseFromString(text, 'text/html').body;
  box.append(DOMPurify.sanitize(html, { FORBID_TAGS: ['style', 'link', 'meta', 'base', 'form', 'input', 'button', 'textarea', 'select', 'iframe',
    'frame', 'object', 'embed', 'applet', 'audio', 'video', 'source', 'track', 'picture', 'svg', 'math', 'portal'],
    FORBID_ATTR: ['style', 'target', 'formaction', 'srcset', 'ping', 'background', 'poster'], SANITIZE_NAMED_PROPS: true, RETURN_DOM_FRAGMENT: true }));
  for (const img of [...box.querySelectorAll('img')]) if (!/^\\s*data:image\\//i.test(img.getAttribute('src') || '')) {
    const alt = img.getAttribute('alt')?.trim();
    if (alt) { const span = document.createElement('span'); span.className = 'book-img-alt'; span.textContent = '[' + alt + ']'; img.replaceWith(span); } else img.remove();
  }
  for (const el of [...box.querySelectorAll('[src]')]) if (!/^\\s*data:image\\//i.test(el.getAttribute('src') || '')) el.removeAttribute('src');
  return box;`;

test('a Markdown and an HTML book show the markup of one whole conversion', { skip }, async () => {
  // A long book like the benchmark's: the sample README and the converter test suite, repeated.
  const long = join(scratch, 'long-book.md');
  writeFileSync(long, [readFileSync(fixture('md/public-apis-README.md'), 'utf8'), ...Array(8).fill(readFileSync(fixture('md/pandoc-testsuite.md'), 'utf8'))].join('\n\n'));
  for (const [path, kind] of [
    [fixture('md/pandoc-testsuite.md'), 'md'],
    [fixture('md/public-apis-README.md'), 'md'],
    [long, 'md'],
    [fixture('html/pride-and-prejudice-pg1342-h.htm'), 'html'],
  ]) {
    const name = path.split('/').pop();
    await openInPage(run.driver, path);
    await waitShown(name);
    const same = await js(
      `${WHOLE_MARKUP.replace('return box;', '')}
       // Headings get their anchors after sanitising (checked on their own): compared without them.
       const shown = document.querySelector('#txt-viewer .book-frame').cloneNode(true);
       // The page's own wrappers around runs of blocks hold none of the book's markup: what they wrap is compared.
       const wrappers = [...shown.querySelectorAll('.book-chunk')];
       for (const wrapper of wrappers) wrapper.replaceWith(...wrapper.childNodes);
       if (kind === 'md') for (const h of [...shown.querySelectorAll('h1, h2, h3, h4, h5, h6'), ...box.querySelectorAll('h1, h2, h3, h4, h5, h6')]) h.removeAttribute('id');
       return { same: shown.innerHTML === box.innerHTML, shownLength: shown.innerHTML.length, wholeLength: box.innerHTML.length };`,
      kind,
      readFileSync(path, 'utf8'),
    );
    assert.ok(same.wholeLength > 1000, `${name}: a real book`);
    assert.deepEqual(same, { same: true, shownLength: same.wholeLength, wholeLength: same.wholeLength }, name);
  }
});

// `n` openers (from `marks`, in turn, each before a word), then the closers that close them again.
function nestedEmphasis(n, marks) {
  const word = (i) => String.fromCharCode(97 + (i % 26));
  const opens = Array.from({ length: n }, (_, i) => `${marks[i % marks.length]}${word(i)} `).join('');
  const closes = Array.from({ length: n }, (_, i) => ` ${word(n - 1 - i)}${marks[(n - 1 - i) % marks.length]}`).join('');
  return `${opens}x${closes}`;
}

test('a flat paragraph of emphasis openers that nothing closes opens as the text it is', { skip }, async () => {
  const path = join(scratch, 'flat-openers.md');
  writeFileSync(path, '*a '.repeat(30000));
  await js("document.getElementById('notif').textContent = ''");
  await openInPage(run.driver, path);
  await waitShown('flat-openers.md');
  assert.doesNotMatch(await js("return document.getElementById('notif').textContent"), /Markdown error/);
  assert.equal(await js("return document.querySelectorAll('#txt-viewer .book-frame em').length"), 0);
  assert.ok((await js('return state.fullText.length')) >= 60000);
});

test('Markdown bombs are refused with a message and the window reads the next book', { skip }, async () => {
  const bombs = [
    ['brackets.md', `${'['.repeat(3000)}x${'](y)'.repeat(3000)}`, 'nests brackets or quotes too deeply'],
    ['quotes.md', `${'> '.repeat(2000)}deep\n`, 'nests brackets or quotes too deeply'],
    ['emphasis.md', `${'*a '.repeat(5000)}x${' a*'.repeat(5000)}`, 'nests emphasis too deeply'],
    ['strong-in-emphasis.md', nestedEmphasis(4000, ['**', '*']), 'nests emphasis too deeply'],
    ['megabytes-of-emphasis.md', `${'_a *b '.repeat(200000)}x${' b* a_'.repeat(200000)}`, 'nests emphasis too deeply'],
  ];
  for (const [name, text, reason] of bombs) {
    const path = join(scratch, name);
    writeFileSync(path, text);
    await js("document.getElementById('notif').textContent = ''");
    await openInPage(run.driver, path);
    await run.driver.wait(() => js("return document.getElementById('notif').textContent"), 60000, `${name}: a message`);
    const notice = await js("return document.getElementById('notif').textContent");
    assert.ok(notice.startsWith('Markdown error: ') && notice.includes(reason), `${name}: ${notice}`);
    assert.equal(await js("return document.getElementById('loading').classList.contains('active')"), false, `${name}: no overlay left`);
  }
  await openInPage(run.driver, fixture('md/pandoc-testsuite.md'));
  await waitShown('pandoc-testsuite.md');
  assert.ok((await js('return state.fullText.length')) > 1000);
});

test('a Markdown book whose converter fails gets the Markdown error and is not converted on the page', { skip }, async () => {
  const path = join(scratch, 'failed-converter.md');
  writeFileSync(path, '# A heading\n\nSome *text* that the converter never sees.\n');
  // The converter's worker fails to load, as a worker that breaks down does.
  await run.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    librariesReady().then((libs) => {
      window.__realStart = libs.startMarkdownWorker;
      libs.startMarkdownWorker = () => new Worker('/no-such-markdown-converter.js', { type: 'module' });
      done();
    });`);
  await js("document.getElementById('notif').textContent = ''");
  try {
    await openInPage(run.driver, path);
    await run.driver.wait(() => js("return document.getElementById('notif').textContent"), 60000, 'a message');
    const notice = await js("return document.getElementById('notif').textContent");
    assert.equal(notice, 'Markdown error: the converter stopped before it finished');
    assert.equal(await js("return !!document.querySelector('#txt-viewer .book-frame h1')"), false, 'nothing converted on the page');
    assert.equal(await js("return document.getElementById('loading').classList.contains('active')"), false, 'no overlay left');
  } finally {
    await run.driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
      librariesReady().then((libs) => { libs.startMarkdownWorker = window.__realStart; done(); });`);
  }
  await openInPage(run.driver, path);
  await waitShown('failed-converter.md');
  assert.equal(await js("return document.querySelector('#txt-viewer .book-frame h1')?.textContent"), 'A heading');
});
