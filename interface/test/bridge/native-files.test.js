import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fileNameOf, registerDragAndDrop, openLaunchFile } from '../../src/bridge/native-files.js';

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
