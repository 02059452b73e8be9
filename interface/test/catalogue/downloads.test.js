// Downloads into the library: file names, the fetch and hand-over, failures, the two marks and the
// catalogue metadata merged into the new record.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { embeddedCover, COVER_DOWNLOAD_LIMIT } from '../../app/catalogue/cover-image.js';
import {
  paperFileName,
  catalogueFileName,
  researchOpenPDF,
  gutenbergOpenBook,
  applyGutenbergMeta,
  mergeCatalogueMeta,
  MAX_DOWNLOAD_BYTES,
} from '../../app/catalogue/downloads.js';
import { keepMarksOnlyFor, dropMarksOf } from '../../app/documents/download-marks.js';
import { state } from '../../app/shell/state.js';

beforeEach(() => {
  state._autoSaveLocal = false;
  state._pendingGbMeta = null;
  state._downloadFile = null;
  state._libId = null;
  state.currentFile = null;
});

test('file names of downloads', () => {
  const cases = [
    [paperFileName('Deep Learning:  A   Survey'), 'Deep_Learning_A_Survey.pdf'],
    [paperFileName(`${'word '.repeat(20)}`), `${'word_'.repeat(10)}.pdf`],
    [paperFileName('???'), '.pdf'],
    [paperFileName(''), 'paper.pdf'],
    [catalogueFileName('Pride and Prejudice', 'epub'), 'Pride_and_Prejudice_gutenberg.epub'],
    [catalogueFileName("Alice's Adventures in Wonderland, Illustrated", 'txt'), 'Alice_s_Adventures_in_Wonderland__Illust_gutenberg.txt'],
    [catalogueFileName('', 'epub'), 'book_gutenberg.epub'],
  ];
  for (const [name, expected] of cases) assert.equal(name, expected);
});

function response(status, bytes = new Uint8Array([37, 80, 68, 70]), headers = {}) {
  return {
    ok: status >= 200 && status < 300,
    status,
    headers: { get: (name) => headers[name] ?? null },
    arrayBuffer: async () => bytes.buffer,
  };
}

function harness(answer) {
  const seen = { notices: [], opened: [], closed: 0, requests: [] };
  const deps = {
    fetch: async (url, init) => {
      seen.requests.push([url, init]);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    loadFile: (file) => seen.opened.push({ file, autoSave: state._autoSaveLocal, meta: state._pendingGbMeta }),
    closeLibrary: () => (seen.closed += 1),
    notify: (text) => seen.notices.push(text),
  };
  const btn = { textContent: 'Open PDF', disabled: false };
  return { seen, deps, btn };
}

test('a paper PDF is fetched, marked for saving and handed to the reader', async () => {
  const { seen, deps, btn } = harness(response(200));
  const done = researchOpenPDF('https://arxiv.org/pdf/1v1', 'A: paper', btn, deps);
  assert.deepEqual([btn.disabled, btn.textContent], [true, 'Fetching…']);
  assert.equal(await done, true);
  assert.equal(seen.requests[0][0], 'https://arxiv.org/pdf/1v1');
  assert.equal(seen.requests[0][1].maxBytes, MAX_DOWNLOAD_BYTES, 'the host is told where to stop reading');
  assert.equal(seen.closed, 1);
  assert.equal(seen.opened.length, 1);
  const { file, autoSave, meta } = seen.opened[0];
  assert.deepEqual([file.name, file.type, file.size, autoSave, meta], ['A_paper.pdf', 'application/pdf', 4, true, { title: 'A: paper', author: '', gutId: 0, subjects: [], cover: '' }]);
  assert.deepEqual(seen.notices, ['Opening "A: paper…"']);
  assert.deepEqual([btn.disabled, btn.textContent], [false, 'Open PDF']);
});

test('a paper from a search result carries its title and authors as pending', async () => {
  const { seen, deps, btn } = harness(response(200));
  const paper = { authors: ['Ada Lovelace', ' ', 'Alan Turing'], year: '1950', venue: 'Mind' };
  await researchOpenPDF('https://arxiv.org/pdf/2v1', 'Computing  Machinery', btn, { ...deps, paper });
  assert.deepEqual(seen.opened[0].meta, { title: 'Computing Machinery', author: 'Ada Lovelace, Alan Turing', gutId: 0, subjects: [], cover: '' });
  assert.equal(seen.opened[0].file.name, 'Computing_Machinery.pdf');
});

test('a catalogue book carries its metadata as pending', async () => {
  const { seen, deps, btn } = harness(response(200));
  const book = { id: 11, title: 'Alice', authors: [{ name: 'Carroll, Lewis' }], subjects: ['Fantasy fiction'], formats: {} };
  await gutenbergOpenBook(book, 'txt', 'https://www.gutenberg.org/ebooks/11.txt.utf-8', btn, deps);
  const { file, autoSave, meta } = seen.opened[0];
  assert.deepEqual([file.name, file.type, autoSave], ['Alice_gutenberg.txt', 'text/plain', true]);
  assert.deepEqual(meta, { title: 'Alice', author: 'Lewis Carroll', gutId: 11, subjects: ['Fantasy fiction'], cover: '' });
  assert.deepEqual(seen.notices, ['Opening "Alice"…']);
});

test('a refused or failed download restores the button, opens nothing and sets no mark', async () => {
  const big = response(200, new Uint8Array(1), { 'content-length': String(MAX_DOWNLOAD_BYTES + 1) });
  const cases = [
    [gutenbergOpenBook, response(404), 'Could not fetch book: HTTP 404 from Gutenberg'],
    [researchOpenPDF, response(503), 'Could not fetch PDF: HTTP 503'],
    [researchOpenPDF, new TypeError('Could not connect: Connection refused'), 'Could not fetch PDF: Could not connect: Connection refused'],
    [researchOpenPDF, big, 'Could not fetch PDF: File too large (>200MB). Try a smaller file.'],
    [researchOpenPDF, 'ftp', 'Could not fetch PDF: not a web address'],
    [researchOpenPDF, new TypeError('x'.repeat(100)), `Could not fetch PDF: ${'x'.repeat(60)}`],
  ];
  for (const [open, answer, notice] of cases) {
    const { seen, deps, btn } = harness(answer);
    const url = answer === 'ftp' ? 'ftp://example.org/a.pdf' : 'https://example.org/a';
    const result = open === gutenbergOpenBook ? await open({ title: 'B' }, 'epub', url, btn, deps) : await open(url, 'T', btn, deps);
    assert.equal(result, false);
    assert.deepEqual(seen.notices, [notice]);
    assert.deepEqual([seen.opened.length, seen.closed, btn.disabled, btn.textContent], [0, 0, false, 'Open PDF']);
    assert.deepEqual([state._autoSaveLocal, state._pendingGbMeta], [false, null]);
  }
});

test('the marks belong to the downloaded file: another open or its own failure drops them', async () => {
  const { seen, deps } = harness(response(200));
  await gutenbergOpenBook({ title: 'B', id: 2 }, 'epub', 'https://example.org/b', null, deps);
  const downloaded = seen.opened[0].file;
  keepMarksOnlyFor(downloaded);
  assert.equal(state._autoSaveLocal, true);
  assert.ok(state._pendingGbMeta);
  keepMarksOnlyFor(new File(['x'], 'other.txt'));
  assert.deepEqual([state._autoSaveLocal, state._pendingGbMeta], [false, null]);

  await gutenbergOpenBook({ title: 'B', id: 2 }, 'epub', 'https://example.org/b', null, deps);
  dropMarksOf(new File(['x'], 'unrelated.txt'));
  assert.equal(state._autoSaveLocal, true);
  dropMarksOf(seen.opened[1].file);
  assert.deepEqual([state._autoSaveLocal, state._pendingGbMeta], [false, null]);
});

function store(records) {
  return {
    records,
    update: async (id, change) => {
      const next = await change(records[id] ? { ...records[id] } : null);
      if (next) records[id] = next;
      return next ?? null;
    },
  };
}

const META = { title: 'Pride and Prejudice', author: 'Jane Austen', gutId: 1342, subjects: ['Romance', 'Modern History'], cover: 'https://x/c.jpg' };

test('metadata waits for a library id, then merges once into the record and the subject list', async () => {
  const file = new File(['x'], 'Pride_and_Prejudice_gutenberg.epub');
  const { records, update } = store({ r1: { id: 'r1', title: 'pg1342', cover: 'data:image/jpeg;base64,AA', subjects: [] } });
  let subjects = ['Poetry & Verse', 'Romance'];
  let refreshed = 0;
  const covers = [];
  const coverImage = async (url) => (covers.push(url), 'data:image/jpeg;base64,COVER');
  const deps = { update, readSubjects: () => subjects, writeSubjects: (list) => (subjects = list), refresh: () => (refreshed += 1), coverImage };
  Object.assign(state, { _pendingGbMeta: META, _downloadFile: file, currentFile: file, _libId: null });
  await applyGutenbergMeta(deps);
  assert.equal(state._pendingGbMeta, META);
  state._libId = 'r1';
  const { cover } = await applyGutenbergMeta(deps);
  assert.equal(state._pendingGbMeta, null);
  assert.equal(await cover, true);
  // The catalogue's cover is kept as the picture itself, not as its address.
  assert.deepEqual(covers, ['https://x/c.jpg']);
  assert.deepEqual(records.r1, { id: 'r1', title: 'Pride and Prejudice', author: 'Jane Austen', gutId: 1342, cover: 'data:image/jpeg;base64,COVER', subjects: ['Romance', 'Modern History'] });
  assert.deepEqual(subjects, ['Poetry & Verse', 'Romance', 'Modern History']);
  assert.equal(refreshed, 2, 'once for the metadata, once for the cover');
  await applyGutenbergMeta(deps);
  assert.equal(refreshed, 2);
});

test('title, author and subjects are written before the cover download ends, and a cover that never comes changes nothing else', async () => {
  const file = new File(['x'], 'Pride_and_Prejudice_gutenberg.epub');
  const { records, update } = store({ r5: { id: 'r5', title: 'pg1342', cover: 'data:image/jpeg;base64,FROMBOOK', subjects: [] } });
  let arrive;
  const coverImage = () => new Promise((resolve) => (arrive = resolve));
  Object.assign(state, { _pendingGbMeta: META, _downloadFile: file, currentFile: file, _libId: 'r5' });
  const { cover } = await applyGutenbergMeta({ update, refresh: () => {}, readSubjects: () => [], writeSubjects: () => {}, coverImage });
  assert.deepEqual(records.r5, { id: 'r5', title: 'Pride and Prejudice', author: 'Jane Austen', gutId: 1342, cover: 'data:image/jpeg;base64,FROMBOOK', subjects: ['Romance', 'Modern History'] });
  // Meanwhile the reading position is saved; the cover's write keeps it.
  records.r5 = { ...records.r5, lastPage: 7 };
  arrive('data:image/jpeg;base64,COVER');
  assert.equal(await cover, true);
  assert.deepEqual([records.r5.cover, records.r5.lastPage, records.r5.title], ['data:image/jpeg;base64,COVER', 7, 'Pride and Prejudice']);
});

test('a record with subjects keeps them; another open book never takes the metadata', async () => {
  assert.deepEqual(mergeCatalogueMeta({ id: 'a', subjects: ['Mine'], title: 'Old' }, { ...META, author: '', gutId: 0, cover: '' }), {
    id: 'a',
    subjects: ['Mine'],
    title: 'Pride and Prejudice',
  });
  const { records, update } = store({ r2: { id: 'r2', title: 'Unrelated' } });
  Object.assign(state, { _pendingGbMeta: META, _downloadFile: new File(['a'], 'a.epub'), currentFile: new File(['b'], 'b.epub'), _libId: 'r2' });
  await applyGutenbergMeta({ update, refresh: () => {}, coverImage: () => assert.fail('no cover fetched') });
  assert.deepEqual(records.r2, { id: 'r2', title: 'Unrelated' });
  assert.equal(state._pendingGbMeta, null);
});

test('a failed record write is dropped without a notice', async () => {
  const file = new File(['x'], 'a.epub');
  Object.assign(state, { _pendingGbMeta: META, _downloadFile: file, currentFile: file, _libId: 'r3' });
  await applyGutenbergMeta({ update: async () => Promise.reject('database is locked'), refresh: () => assert.fail('no refresh'), coverImage: async () => null });
  assert.equal(state._pendingGbMeta, null);
});

test('a cover that cannot be fetched leaves the cover taken from the book; an address is never stored', async () => {
  const file = new File(['x'], 'b.epub');
  const { records, update } = store({ r4: { id: 'r4', title: 'b', cover: 'data:image/jpeg;base64,FROMBOOK' } });
  Object.assign(state, { _pendingGbMeta: META, _downloadFile: file, currentFile: file, _libId: 'r4' });
  await applyGutenbergMeta({ update, refresh: () => {}, readSubjects: () => [], writeSubjects: () => {}, coverImage: async () => null });
  assert.equal(records.r4.cover, 'data:image/jpeg;base64,FROMBOOK');
  assert.equal(mergeCatalogueMeta({ id: 'a', cover: null }, { cover: 'https://x/c.jpg' }).cover, null);
});

test('the catalogue cover is fetched with a size limit and kept only when it is a picture', async () => {
  const answer = (status, type, bytes = new Uint8Array([0xff, 0xd8, 0xff])) =>
    new Response(bytes, { status, headers: type ? { 'content-type': type } : {} });
  const cases = [
    ['https://x/c.jpg', answer(200, 'image/jpeg'), 'data:image/jpeg;base64,SMALL'],
    ['https://x/c.jpg', answer(200, 'text/html'), null],
    ['https://x/c.jpg', answer(404, 'image/jpeg'), null],
    ['https://x/c.jpg', new TypeError('File too large (>8MB). Try a smaller file.'), null],
    ['javascript:alert(1)', answer(200, 'image/jpeg'), null],
  ];
  for (const [url, reply, expected] of cases) {
    const requests = [];
    const fetch = async (target, init) => {
      requests.push([target, init]);
      if (reply instanceof Error) throw reply;
      return reply;
    };
    const toCover = async (blob) => (blob.type.startsWith('image/') && blob.size === 3 ? 'data:image/jpeg;base64,SMALL' : 'x');
    assert.equal(await embeddedCover(url, { fetch, toCover }), expected, `${url} ${reply}`);
    if (url.startsWith('https:')) assert.deepEqual(requests, [[url, { maxBytes: COVER_DOWNLOAD_LIMIT }]]);
    else assert.deepEqual(requests, []);
  }
  assert.equal(await embeddedCover('https://x/c.jpg', { fetch: async () => answer(200, 'image/png'), toCover: async () => { throw new Error('image load failed'); } }), null);
});
