import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fileNameOf,
  registerDragAndDrop,
  openLaunchFile,
  listenForHandedFiles,
  showStartNotices,
  createNamedFileQueue,
  whenOpenEnded,
} from '../../src/bridge/native-files.js';
import { checkOpenableFile, FILE_TOO_LARGE_MESSAGE } from '../../app/documents/file-types.js';
import { pickFileThrough } from '../../app/documents/native-picker.js';

function recorder() {
  const lines = [];
  return { lines, log: { error: (...args) => lines.push(args.map(String).join(' ')) } };
}

function fakeBody() {
  const classes = new Set();
  return { classes, classList: { add: (c) => classes.add(c), remove: (c) => classes.delete(c) } };
}

test('file names are the last component of a path with either separator', () => {
  assert.equal(fileNameOf('/home/ann/Books/Emma.epub'), 'Emma.epub');
  assert.equal(fileNameOf('C:\\Books\\Emma.pdf'), 'Emma.pdf');
  assert.equal(fileNameOf('plain.txt'), 'plain.txt');
});

test('drag and drop tints the page and opens the first dropped file only', async () => {
  let handler;
  const opened = [];
  const reads = [];
  const body = fakeBody();
  await registerDragAndDrop({
    listen: async (_event, h) => (handler = h),
    readFile: async (path) => (reads.push(path), new Uint8Array([1, 2, 3])),
    body,
    getLoadFile: () => (file) => opened.push(file),
  });
  await handler({ payload: { type: 'enter', paths: [] } });
  assert.ok(body.classes.has('drag-over'));
  await handler({ payload: { type: 'leave', paths: [] } });
  assert.ok(!body.classes.has('drag-over'));
  await handler({ payload: { type: 'drop', paths: [] } });
  assert.deepEqual(opened, [], 'a drop without paths does nothing');
  await handler({ payload: { type: 'drop', paths: ['/a/one.pdf', '/a/two.pdf', '/a/three.pdf'] } });
  assert.deepEqual(reads, ['/a/one.pdf']);
  assert.equal(opened.length, 1);
  assert.equal(opened[0].name, 'one.pdf');
  assert.equal(opened[0]._nativePath, '/a/one.pdf');
  assert.equal(opened[0].size, 3);
});

test('the launch file waits for loadFile, is read once, and gives up after 100 retries', async () => {
  const cases = [
    { name: 'loadFile appears after 20 tries', appearsAfter: 20, opens: 1, log: [] },
    { name: 'loadFile never appears', appearsAfter: Infinity, opens: 0, log: ['window.loadFile not ready for open-with'] },
  ];
  for (const c of cases) {
    let waits = 0;
    let reads = 0;
    const opened = [];
    const { lines, log } = recorder();
    await openLaunchFile({
      invoke: async (name) => (assert.equal(name, 'take_pending_open_file'), '/books/launch.txt'),
      readFile: async () => (reads++, new Uint8Array([65])),
      getLoadFile: () => (waits >= c.appearsAfter ? (file) => opened.push(file) : undefined),
      wait: async () => waits++,
      log,
    });
    assert.equal(reads, 1, c.name);
    assert.equal(opened.length, c.opens, c.name);
    assert.deepEqual(lines, c.log, c.name);
    assert.ok(waits <= 100, c.name);
  }
});

test('no launch file, a refused take, or an unreadable file open nothing', async () => {
  const { lines, log } = recorder();
  const opened = [];
  const getLoadFile = () => (file) => opened.push(file);
  await openLaunchFile({ invoke: async () => null, readFile: async () => new Uint8Array(), getLoadFile, log });
  await openLaunchFile({ invoke: async () => Promise.reject('no'), readFile: async () => new Uint8Array(), getLoadFile, log });
  await openLaunchFile({
    invoke: async () => '/gone.pdf',
    readFile: async () => Promise.reject('No such file or directory'),
    getLoadFile,
    log,
  });
  assert.deepEqual(opened, []);
  assert.deepEqual(lines, ['open-with load failed: No such file or directory']);
});

// The host refuses to read a file over the limit, in the reader's words; every way in hands loadFile
// the file's stand-in, which it refuses with that notice, instead of telling of an unreadable file.
test('a file the host refuses as too large reaches loadFile as a stand-in it refuses', async () => {
  const readFile = async () => Promise.reject(FILE_TOO_LARGE_MESSAGE);
  const opened = [];
  const getLoadFile = () => (file) => opened.push(file);
  const { lines, log } = recorder();
  let handler;
  await registerDragAndDrop({ listen: async (_event, h) => (handler = h), readFile, body: fakeBody(), getLoadFile, log });
  await handler({ payload: { type: 'drop', paths: ['/big/atlas.pdf'] } });
  const notices = [];
  await openLaunchFile({ invoke: async () => '/big/launch.epub', readFile, getLoadFile, getNotify: () => (t) => notices.push(t), log });
  const picked = await pickFileThrough({ openDialog: async () => '/big/chosen.cbz', readFile }, undefined);
  opened.push(picked);
  assert.deepEqual(opened.map((file) => [file.name, file._nativePath]), [
    ['atlas.pdf', '/big/atlas.pdf'],
    ['launch.epub', '/big/launch.epub'],
    ['chosen.cbz', '/big/chosen.cbz'],
  ]);
  for (const file of opened) assert.deepEqual(checkOpenableFile(file), { message: FILE_TOO_LARGE_MESSAGE });
  assert.deepEqual(notices, []);
  assert.deepEqual(lines, []);

  // Any other failure is still a failed read.
  await assert.rejects(pickFileThrough({ openDialog: async () => '/x.pdf', readFile: async () => Promise.reject('Permission denied') }), /Permission denied/);
});

test('a launch file that cannot be read is told to the user by its name', async () => {
  const cases = [
    { reason: 'No such file or directory (os error 2)', notice: 'Could not open missing.epub: the file was not found.' },
    { reason: 'Is a directory (os error 21)', notice: 'Could not open Books.pdf: it is a folder, not a file.' },
    { reason: 'Permission denied (os error 13)', notice: 'Could not open locked.txt: the file could not be read.' },
  ];
  for (const c of cases) {
    const path = `/home/ann/${c.notice.split(' ')[3].replace(/:$/, '')}`;
    const notices = [];
    let waits = 0;
    const { log } = recorder();
    await openLaunchFile({
      invoke: async () => path,
      readFile: async () => Promise.reject(c.reason),
      getLoadFile: () => () => assert.fail('nothing opens'),
      // The application script publishes its notice a moment after the bridge asks.
      getNotify: () => (waits >= 3 ? (text) => notices.push(text) : undefined),
      wait: async () => waits++,
      log,
    });
    assert.deepEqual(notices, [c.notice], c.reason);
  }
});

test('a file handed over by a second start opens like the launch file', async () => {
  let handler;
  const opened = [];
  const notices = [];
  await listenForHandedFiles({
    listen: async (event, h) => (assert.equal(event, 'tavro://open-file'), (handler = h)),
    readFile: async (path) => (path === '/b/gone.pdf' ? Promise.reject('No such file or directory (os error 2)') : new Uint8Array([7])),
    getLoadFile: () => (file) => opened.push(file),
    getNotify: () => (text) => notices.push(text),
    wait: async () => {},
  });
  await handler({ payload: { path: '/b/next.epub' } });
  await handler({ payload: { path: '/b/gone.pdf' } });
  await handler({ payload: {} });
  assert.deepEqual(opened.map((file) => [file.name, file._nativePath]), [['next.epub', '/b/next.epub']]);
  assert.deepEqual(notices, ['Could not open gone.pdf: the file was not found.']);
});

test('the launch file and the files handed over open once each, in order, each after the open before it ended', async () => {
  const queue = createNamedFileQueue();
  const log = [];
  let handler;
  const ends = [];
  // Each open ends when the test says so, as a real one ends when its book is shown.
  const whenOpenEnded = () => new Promise((resolve) => ends.push(resolve));
  let answerTake;
  const deps = {
    readFile: async (path) => (log.push(`read ${path}`), new Uint8Array([1])),
    getLoadFile: () => (file) => log.push(`open ${file._nativePath}`),
    wait: async () => {},
    queue,
    whenOpenEnded,
  };
  await listenForHandedFiles({ listen: async (_e, h) => (handler = h), ...deps });
  const launch = openLaunchFile({ invoke: () => new Promise((resolve) => (answerTake = resolve)), ...deps });
  // The host sends the files handed over before the take as events; they may come before its answer.
  const handed = [handler({ payload: { path: '/b/second.epub' } }), handler({ payload: { path: '/b/third.pdf' } })];
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  await settle();
  assert.deepEqual(log, []);
  answerTake('/b/first.txt');
  await settle();
  assert.deepEqual(log, ['read /b/first.txt', 'open /b/first.txt']);
  ends.shift()();
  await launch;
  await settle();
  assert.deepEqual(log.slice(2), ['read /b/second.epub', 'open /b/second.epub']);
  ends.shift()();
  await settle();
  ends.shift()();
  await Promise.all(handed);
  assert.deepEqual(log.slice(4), ['read /b/third.pdf', 'open /b/third.pdf']);
});

test('an open has ended when its document is shown, or when its overlay stays gone without it', async () => {
  const classes = new Set(['active']);
  const overlay = { classList: { contains: (name) => classes.has(name) } };
  let changed;
  class Observer {
    constructor(callback) {
      changed = callback;
    }
    observe() {}
    disconnect() {}
  }
  const target = new EventTarget();
  let ended = false;
  // A grace far longer than any stall of a busy machine: only the shown document may end this one.
  let waiting = whenOpenEnded(target, overlay, { Observer, grace: 600_000 }).then(() => (ended = true));
  // The overlay goes before the first page is drawn: not the end yet.
  classes.delete('active');
  changed();
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(ended, false);
  target.dispatchEvent(new Event('tavro:document-shown'));
  await waiting;

  // A refused file takes the overlay away with its notice and shows nothing: the end, a moment later.
  classes.add('active');
  ended = false;
  waiting = whenOpenEnded(target, overlay, { Observer, grace: 50 }).then(() => (ended = true));
  classes.delete('active');
  changed();
  await waiting;
  assert.equal(ended, true);
});

test('damage the host found at start is told once, in one notice', async () => {
  const notices = [];
  const warned = [];
  let waits = 0;
  const texts = ['The file tavro-settings.json was damaged and could not be read. The damaged copy is kept as tavro-settings.json.damaged.', 'The library database tavro.db was empty (0 bytes). It is kept as tavro.db.damaged and a new, empty library was started.'];
  await showStartNotices({
    invoke: async (name) => (assert.equal(name, 'take_start_notices'), texts),
    getNotify: () => (waits >= 2 ? (text) => notices.push(text) : undefined),
    wait: async () => waits++,
    log: { warn: (text) => warned.push(text) },
  });
  assert.deepEqual(notices, [texts.join(' ')]);
  assert.deepEqual(warned, texts);
  for (const answer of [[], null, Promise.reject(new Error('no such command'))]) {
    await showStartNotices({ invoke: async () => answer, getNotify: () => (text) => notices.push(text), wait: async () => {} });
  }
  assert.equal(notices.length, 1, 'nothing more to tell');
});
