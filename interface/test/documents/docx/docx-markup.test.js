// Word markup sanitised and parsed in runs, and the two conversions run in workers: what the
// loader keeps is what handling the whole markup on the page gives.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { Window } from 'happy-dom';
import { cutIntoRuns, sanitizeInRuns } from '../../../app/documents/docx/docx-markup.js';
import { topLevelElementMarkup } from '../../../app/reader/pagination.js';
import { headingTexts } from '../../../app/documents/docx/docx-loader.js';
import { convertDocx } from '../../../app/documents/docx/docx-conversion.js';

const window = new Window();
after(() => window.close());
const { DOMParser } = window;

// Markup as the converter writes it: headings, paragraphs with inline elements, a table, a list,
// void elements in their self-closing form, escaped text and attribute values.
const paragraph = (i) => `<p>Line ${i} with <strong>bold</strong>, <a href="#n${i}" id="r${i}">a note</a> &amp; x &lt; y<br /></p>`;
const book = [
  '<h1>The Title</h1>',
  ...Array.from({ length: 300 }, (_, i) => (i % 50 === 0 ? `<h2>Chapter ${i / 50 + 1}</h2>` : '') + paragraph(i)),
  '<table><tr><td><p>cell</p></td></tr></table><ul><li>one</li><li><h3>Listed</h3></li></ul><img alt="a &quot;b&quot;" src="data:image/png;base64,AAAA" />',
].join('');

test('markup is cut between top-level elements only, and refused where that is not safe', () => {
  const runs = cutIntoRuns(book, 2000);
  assert.ok(runs.length > 10);
  assert.equal(runs.join(''), book);
  assert.deepEqual(
    runs.flatMap((run) => topLevelElementMarkup(run, DOMParser)),
    topLevelElementMarkup(book, DOMParser),
    'each run parses into whole elements of the book',
  );
  assert.deepEqual(cutIntoRuns('<p>a</p>', 2000), ['<p>a</p>']);
  for (const unsafe of ['<p>a', '<p>a</div>', '<!-- x --><p>a</p>', '<p><script>1<2</script></p>', '<p />x', '<p>a <b</p>', '<svg><p>x</p></svg>']) {
    assert.equal(cutIntoRuns(unsafe, 1), null, unsafe);
  }
});

test('runs give the sanitised markup, elements and headings of the whole', async () => {
  // A stand-in sanitiser that works element by element, as a real one does: it drops links' targets.
  const sanitize = (markup) => markup.replace(/ href="[^"]*"/g, '');
  let yields = 0;
  const whole = sanitize(book);
  const result = await sanitizeInRuns(book, sanitize, { DOMParserClass: DOMParser, runChars: 2000, yieldFn: async () => void yields++ });
  assert.equal(result.html, whole);
  assert.deepEqual(result.elements, topLevelElementMarkup(whole, DOMParser));
  assert.deepEqual(result.headings, headingTexts(whole, DOMParser));
  assert.equal(result.headings.length, 8, 'the title, six chapters and the heading in the list');
  assert.ok(yields >= 10, 'the thread is given back between runs');

  const single = await sanitizeInRuns('<!-- c --><p>x</p>', (m) => m, { DOMParserClass: DOMParser });
  assert.deepEqual(single, { html: '<!-- c --><p>x</p>', elements: ['<p>x</p>'], headings: [] }, 'uncuttable markup is handled whole');
  assert.equal(await sanitizeInRuns(book, () => null, { DOMParserClass: DOMParser }), null, 'no sanitiser, no markup');
  assert.equal(await sanitizeInRuns('', sanitize, { DOMParserClass: DOMParser }), null);
});

// A worker stand-in that answers like the conversion worker, or fails to load.
function fakeWorker({ fails = false, answer } = {}) {
  const worker = {
    terminated: false,
    posted: null,
    terminate() {
      this.terminated = true;
    },
    postMessage(message, transfer) {
      this.posted = { message, transfer };
      setTimeout(() => {
        if (fails) worker.onerror({ preventDefault() {} });
        else worker.onmessage({ data: { id: message.id, ...answer(message) } });
      }, 0);
    },
  };
  return worker;
}

test('the conversions run in workers on a copy of the bytes, and on the page where no worker loads', async (t) => {
  const bytes = Uint8Array.from([1, 2, 3]).buffer;
  const onPage = {
    extractRawText: async () => ({ value: 'page text' }),
    convertToHtml: async () => ({ value: '<p>page</p>' }),
  };
  const saved = globalThis.Worker;
  globalThis.Worker = function Worker() {};
  t.after(() => {
    globalThis.Worker = saved;
  });

  const workers = [];
  const start = () => {
    const worker = fakeWorker({ answer: ({ kind, bytes: copy }) => ({ value: `${kind} of ${copy.byteLength}` }) });
    workers.push(worker);
    return worker;
  };
  const { text, html } = convertDocx(bytes, { mammoth: onPage, startDocxWorker: start });
  assert.deepEqual(await text, { value: 'text of 3' });
  assert.deepEqual(await html, { value: 'html of 3' });
  assert.equal(workers.length, 2, 'one worker each, side by side');
  for (const worker of workers) {
    assert.ok(worker.terminated);
    assert.notEqual(worker.posted.message.bytes, bytes, 'the page keeps its own bytes');
    assert.deepEqual(worker.posted.transfer, [worker.posted.message.bytes]);
  }
  assert.equal(bytes.byteLength, 3);

  const failing = convertDocx(bytes, { mammoth: onPage, startDocxWorker: () => fakeWorker({ answer: () => ({ error: 'Could not find file in options' }) }) });
  await assert.rejects(failing.text, /Could not find file in options/);
  await assert.rejects(failing.html, /Could not find file in options/);

  const unloadable = convertDocx(bytes, { mammoth: onPage, startDocxWorker: () => fakeWorker({ fails: true }) });
  assert.deepEqual(await unloadable.text, { value: 'page text' });
  assert.deepEqual(await unloadable.html, { value: '<p>page</p>' });
  const none = convertDocx(bytes, { mammoth: onPage });
  assert.deepEqual(await none.text, { value: 'page text' });
});
