import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import * as mupdf from 'mupdf';
import { createPageTextStore, pagesPerRun, splitPageRuns, textWorkerCount } from '../../../app/documents/pdf/pdf-page-ranges.js';
import { createTextPool } from '../../../app/documents/pdf/pdf-text-pool.js';
import { createTextJobs } from '../../../app/documents/pdf/pdf-text-jobs.js';
import { warmTextEngine } from '../../../app/documents/pdf/pdf-text-warmup.js';
import { sfntFromWoff } from '../../../app/documents/pdf/woff-font.js';
import { assemblePdfText, extractPdfPageTexts } from '../../../app/documents/pdf/pdf-chapters.js';
import { openPdfDocument, readPageText } from '../../../app/documents/pdf/pdf-page-text.js';
import { generatedPdfBytes } from '../support/generated-pdf.js';

const BOOK = '/work/shared/fixtures/pdf/pride-and-prejudice-pg1342.pdf';
const haveBook = fs.existsSync(BOOK);
const noPause = async () => {};

test('workers: one core left to the page, at most four, at least one', () => {
  for (const [cores, workers] of [[1, 1], [2, 1], [3, 2], [5, 4], [8, 4], [64, 4], [undefined, 1], [0, 1]]) {
    assert.equal(textWorkerCount(cores), workers, `${cores} cores`);
  }
});

test('page runs cover every page once, in order, in runs of about a sixteenth of the book', () => {
  for (const [pages, workers, size] of [[1, 4, 1], [3, 4, 3], [10, 4, 4], [234, 4, 15], [234, 1, 59], [1000, 3, 84]]) {
    assert.equal(pagesPerRun(pages, workers), size, `${pages} pages, ${workers} workers`);
    const runs = splitPageRuns(pages, workers);
    const covered = runs.flatMap(({ from, to }) => Array.from({ length: to - from }, (_, k) => from + k));
    assert.deepEqual(covered, Array.from({ length: pages }, (_, k) => k));
    assert.ok(runs.every(({ from, to }) => to - from <= size && to > from));
  }
  assert.deepEqual(splitPageRuns(0, 4), []);
});

test('the text store keeps runs put out of order and tells which pages are missing', () => {
  const store = createPageTextStore(6);
  store.put(4, ['e', 'f']);
  store.put(0, ['a', null]);
  assert.equal(store.complete, false);
  assert.deepEqual(store.missing(), [2, 3]);
  store.put(0, ['changed']); // a page already read keeps its text
  store.put(2, ['c', 'd', 'beyond the end']);
  assert.equal(store.complete, true);
  assert.deepEqual(store.texts, ['a', null, 'c', 'd', 'e', 'f']);
});

// An in-process stand-in for a module Worker running the worker's own job handler on the real
// engine: messages are handled one at a time in order after a random delay (so runs come back
// out of order), and the bytes are transferred as a real postMessage would.
function fakeWorker({ loads = true, dieAfterRuns = Infinity, hangAfterRuns = Infinity } = {}) {
  const listeners = { message: [], error: [] };
  const emit = (type, event) => listeners[type].forEach((listener) => listener(event));
  const later = () => new Promise((resolve) => setTimeout(resolve, Math.random() * 4));
  let chain = Promise.resolve();
  let runs = 0;
  const worker = {
    terminated: false,
    opens: 0,
    addEventListener(type, listener) {
      listeners[type].push(listener);
    },
    postMessage(message, transfer = []) {
      const received = structuredClone(message, { transfer });
      if (received.type === 'open') worker.opens += 1;
      chain = chain.then(later).then(() => {
        if (worker.terminated) return;
        if (received.type === 'pages' && (runs += 1) > dieAfterRuns) {
          emit('error', { message: 'worker crashed' });
          return;
        }
        if (received.type === 'pages' && runs > hangAfterRuns) return; // stuck in a page: never answers
        worker.jobs.handle(received);
      });
    },
    terminate() {
      worker.terminated = true;
    },
  };
  worker.jobs = createTextJobs(mupdf, (message) => later().then(() => !worker.terminated && emit('message', { data: message })));
  later().then(() => emit('message', { data: loads ? { type: 'ready' } : { type: 'unavailable', message: 'no engine' } }));
  return worker;
}

function poolOf(specs, options = {}) {
  const workers = [];
  const pool = createTextPool({
    createWorker: () => {
      const worker = fakeWorker(specs[workers.length] ?? {});
      workers.push(worker);
      return worker;
    },
    size: specs.length,
    ...options,
  });
  return { pool, workers };
}

async function singleThreadText(bytes) {
  const doc = openPdfDocument(mupdf, bytes);
  try {
    return await extractPdfPageTexts(doc.countPages(), (i) => readPageText(doc, i), { pause: noPause });
  } finally {
    doc.destroy();
  }
}

const bookBytes = haveBook ? new Uint8Array(fs.readFileSync(BOOK)) : null;
const BOOK_PAGES = 234;

// The cases of failing and superseded workers run on a small generated document.
const SMALL_PAGES = 40;
const smallBytes = generatedPdfBytes(SMALL_PAGES);
const smallExpected = await singleThreadText(smallBytes);

// Page texts read by the workers, with any page they did not read read here, as the loader does.
function assembled(store, bytes, pageCount) {
  const doc = openPdfDocument(mupdf, bytes);
  try {
    return assemblePdfText(pageCount, store.texts.map((text, i) => (text !== undefined ? text : readPageText(doc, i))));
  } finally {
    doc.destroy();
  }
}

test('four workers give the book exactly the text, offsets and chapters of one thread', { skip: !haveBook }, async () => {
  const expected = await singleThreadText(bookBytes);
  const { pool, workers } = poolOf([{}, {}, {}, {}]);
  const before = bookBytes.slice();
  const store = await pool.extract(bookBytes, BOOK_PAGES);
  assert.equal(store.complete, true);
  const pooled = assemblePdfText(BOOK_PAGES, store.texts);
  assert.equal(pooled.fullText.length > 600000, true);
  assert.equal(pooled.fullText, expected.fullText);
  assert.deepEqual(pooled.pdfPageOffsets, expected.pdfPageOffsets);
  assert.deepEqual(pooled.chapterTexts, expected.chapterTexts);
  assert.deepEqual(bookBytes, before, 'the caller keeps its bytes');
  assert.ok(workers.every((w) => w.opens === 1), 'each worker opens the document once');
  // Every worker freed its document once the job ended; the pool keeps them for the next open.
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.ok(workers.every((w) => w.jobs.openJobs === 0));
  const again = await pool.extract(smallBytes, SMALL_PAGES);
  assert.deepEqual(assemblePdfText(SMALL_PAGES, again.texts), smallExpected);
  assert.equal(workers.length, 4, 'no new workers for the next open');
});

test('a worker that dies or never loads leaves its pages to the others; none at all leaves them to the caller', async (t) => {
  for (const [label, specs, complete] of [
    ['one dies after two runs', [{}, { dieAfterRuns: 2 }, {}], true],
    ['one has no engine', [{ loads: false }, {}], true],
    ['all die', [{ dieAfterRuns: 1 }, { dieAfterRuns: 0 }], false],
    ['none loads', [{ loads: false }, { loads: false }], false],
  ]) {
    await t.test(label, async () => {
      const { pool } = poolOf(specs);
      const store = await pool.extract(smallBytes, SMALL_PAGES);
      assert.equal(store.complete, complete);
      assert.deepEqual(assembled(store, smallBytes, SMALL_PAGES), smallExpected);
    });
  }
});

test('a worker that never answers a run is ended and its pages read by the others or left to the caller', async (t) => {
  for (const [label, specs, complete] of [
    ['one hangs on its second run', [{}, { hangAfterRuns: 1 }, {}], true],
    ['all hang', [{ hangAfterRuns: 0 }, { hangAfterRuns: 1 }], false],
  ]) {
    await t.test(label, async () => {
      const { pool, workers } = poolOf(specs, { runWaitMs: 500 });
      const store = await pool.extract(smallBytes, SMALL_PAGES);
      assert.equal(store.complete, complete);
      assert.deepEqual(assembled(store, smallBytes, SMALL_PAGES), smallExpected);
      specs.forEach((spec, i) => assert.equal(workers[i].terminated, spec.hangAfterRuns !== undefined, `worker ${i} ended`));
    });
  }
});

test('a superseded extraction resolves null, its late runs are ignored and the documents freed', async () => {
  const { pool, workers } = poolOf([{}, {}]);
  let asked = 0;
  const superseded = pool.extract(smallBytes, SMALL_PAGES, { stillCurrent: () => (asked += 1) < 4 });
  const next = pool.extract(smallBytes, SMALL_PAGES);
  assert.equal(await superseded, null);
  assert.deepEqual(assemblePdfText(SMALL_PAGES, (await next).texts), smallExpected);
  await new Promise((resolve) => setTimeout(resolve, 100));
  assert.ok(workers.every((w) => w.jobs.openJobs === 0));
});

test('a worker warms its engine on a document of its own, answering nothing and keeping nothing open', () => {
  const posted = [];
  const jobs = createTextJobs(mupdf, (message) => posted.push(message));
  jobs.handle({ type: 'warm' });
  assert.deepEqual(posted, []);
  assert.equal(jobs.openJobs, 0);
});

test('made ahead of need, the pool warms the engine up in every worker, once, and only when asked', async () => {
  const { pool, workers } = poolOf([{}, {}, {}]);
  const warmups = () => workers.map((worker) => worker.warmups ?? 0);
  pool.start();
  for (const worker of workers) {
    const post = worker.postMessage.bind(worker);
    worker.postMessage = (message, transfer) => {
      if (message?.type === 'warm') worker.warmups = (worker.warmups ?? 0) + 1;
      post(message, transfer);
    };
  }
  assert.equal(workers.length, 3);
  assert.deepEqual(warmups(), [0, 0, 0], 'making the workers warms nothing');
  pool.warm(1);
  assert.deepEqual(warmups(), [1, 0, 0], 'a number of workers warms that many');
  pool.warm();
  pool.warm();
  pool.start({ warm: true });
  assert.deepEqual(warmups(), [1, 1, 1]);
  const bytes = generatedPdfBytes(3);
  const store = await pool.extract(bytes, 3);
  assert.equal(store.complete, true, 'a warmed pool still reads every page');
});

test('this thread reads only while no worker is in the job, from the end: every page once, the one thread\'s text', async () => {
  // `ready`: the workers have loaded their engines before the book is asked for (one small
  // document read first). `here`: how many pages this thread reads.
  const cases = [
    { name: 'workers ready', specs: [{}, {}], ready: true, here: 'none' },
    { name: 'one of two ready workers dies', specs: [{ dieAfterRuns: 1 }, {}], ready: true, here: 'none' },
    { name: 'workers without an engine', specs: [{ loads: false }, { loads: false }], here: 'all' },
    { name: 'every worker dies', specs: [{ dieAfterRuns: 0 }, { dieAfterRuns: 0 }], here: 'some' },
  ];
  for (const { name, specs, ready = false, here } of cases) {
    const { pool } = poolOf(specs);
    if (ready) assert.equal((await pool.extract(generatedPdfBytes(3), 3)).complete, true, name);
    const doc = openPdfDocument(mupdf, smallBytes);
    const hereRead = [];
    let readingBeside = false;
    let pauses = 0;
    try {
      const store = await pool.extract(smallBytes, SMALL_PAGES, {
        readHere: (i) => {
          hereRead.push(i);
          readingBeside ||= pool.reading;
          return readPageText(doc, i);
        },
        pause: async () => {
          pauses += 1;
          await new Promise((resolve) => setTimeout(resolve, 1));
        },
        sliceMs: 0,
      });
      assert.equal(store.complete, true, name);
      assert.equal(assemblePdfText(SMALL_PAGES, store.texts).fullText, smallExpected.fullText, name);
      assert.equal(readingBeside, false, `${name}: never beside a worker`);
      assert.equal(pool.reading, false, `${name}: no worker reads once the job is over`);
      if (here === 'none') assert.deepEqual(hereRead, [], `${name}: the workers read every page`);
      if (here === 'all') assert.equal(hereRead.length, SMALL_PAGES, `${name}: this thread read every page`);
      if (here === 'some') assert.ok(hereRead.length > 0, `${name}: this thread read the pages left`);
      assert.equal(new Set(hereRead).size, hereRead.length, `${name}: no page read twice here`);
      // Runs two dying workers give back go back in the order they died in.
      if (here === 'all') assert.ok(hereRead.every((page, k) => k === 0 || page < hereRead[k - 1]), `${name}: from the end`);
      assert.ok(pauses >= hereRead.length, `${name}: the thread was given back between pages`);
    } finally {
      doc.destroy();
    }
  }
});

test('this thread stops reading once the open is superseded', async () => {
  const { pool } = poolOf([{ loads: false }]);
  const doc = openPdfDocument(mupdf, smallBytes);
  let current = true;
  const hereRead = [];
  try {
    const result = await pool.extract(smallBytes, SMALL_PAGES, {
      stillCurrent: () => current,
      readHere: (i) => {
        hereRead.push(i);
        if (hereRead.length === 3) current = false;
        return readPageText(doc, i);
      },
      pause: () => new Promise((resolve) => setTimeout(resolve, 1)),
      sliceMs: 0,
    });
    assert.equal(result, null);
    assert.equal(hereRead.length, 3);
  } finally {
    doc.destroy();
  }
});

test('the warm-up document is set in the font it is given, and reads as text in both its font kinds', async () => {
  const woff = new Uint8Array(fs.readFileSync(new URL('../../../node_modules/@fontsource/lora/files/lora-latin-400-normal.woff', import.meta.url)));
  const fontFile = await sfntFromWoff(woff);
  assert.ok(new mupdf.Font('Lora', fontFile).getName().startsWith('Lora'), 'the engine loads the unwrapped font');
  const texts = [];
  let given = 0;
  const jobs = createTextJobs(mupdf, () => assert.fail('the warm-up answers nothing'), {
    warmupFont: async () => {
      given += 1;
      return fontFile;
    },
  });
  const read = (doc, index) => {
    const text = readPageText(doc, index);
    texts.push(text);
    return text;
  };
  // The jobs' warm-up reads with the shared page reader; the same document read here shows its text.
  jobs.handle({ type: 'warm' });
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.equal(given, 1);
  assert.equal(jobs.openJobs, 0);
  await warmTextEngine(mupdf, openPdfDocument, read, { fontFile });
  assert.ok(texts.length >= 3);
  // Pages 1 and 2 are set in the simple and in the Type0 font: both read back as the same words.
  assert.match(texts[0], /^It is a truth universally acknowledged/);
  assert.equal(texts[1], texts[0]);
});

test('a file that is not a whole WOFF font gives no font', async () => {
  assert.equal(await sfntFromWoff(new Uint8Array([1, 2, 3])), null);
  assert.equal(await sfntFromWoff(new Uint8Array(64)), null);
});

test('the warm-up gives way for good once a book is waiting, a page at a time', async () => {
  let reads = 0;
  let waiting = false;
  await warmTextEngine(
    mupdf,
    openPdfDocument,
    (doc, index) => {
      reads += 1;
      waiting = true; // a job arrives while the first page is read
      return readPageText(doc, index);
    },
    { stop: () => waiting },
  );
  assert.equal(reads, 1);
});
