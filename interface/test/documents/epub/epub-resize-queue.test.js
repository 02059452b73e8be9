// Resizes of the EPUB view wait behind the displays asked for before them and keep the place those
// displays reached. The renderer's own queue is used; the rendition around it does what the
// renderer's does on a resize: it drops what is on screen and shows the given place, else the last
// one it reported.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

globalThis.window ??= globalThis;
globalThis.requestAnimationFrame ??= (step) => setTimeout(step, 0);
const require = createRequire(import.meta.url);
const QueueModule = require('epubjs/lib/utils/queue.js');
const Queue = QueueModule.default ?? QueueModule;
const { queueResizes } = await import('../../../app/documents/epub/epub-resize-queue.js');

function fakeRendition({ failResize = false } = {}) {
  const r = {
    onScreen: null,
    location: undefined,
    resizes: [],
    displays: [],
    q: new Queue(),
    // A display whose drawing waits for `gate` when one is given; queued, as the renderer's is.
    display(target, gate = null) {
      r.displays.push(target);
      return r.q.enqueue(() => r._display(target, gate));
    },
    // The renderer's unqueued display.
    async _display(target, gate = null) {
      if (gate) await gate;
      r.onScreen = target;
      r.location = { start: { cfi: target } };
    },
    // A page turn in the scrolled flow: nothing to turn from while nothing is on screen.
    next() {
      return r.q.enqueue(() => {
        if (r.onScreen) r.onScreen = `${r.onScreen}+1`;
      });
    },
    currentLocation() {
      return r.onScreen ? { start: { cfi: r.onScreen } } : {};
    },
    resize(width, height, place) {
      if (failResize) throw new Error('no stage');
      r.resizes.push({ width, height, place });
      r.onScreen = null;
      if (r.location?.start) r.display(place || r.location.start.cfi);
    },
  };
  return r;
}

const idle = (r) => new Promise((resolve) => {
  const check = () => (!r.q.running && r.q._q.length === 0 ? resolve() : setTimeout(check, 5));
  setTimeout(check, 5);
});

function held() {
  let release;
  const gate = new Promise((resolve) => { release = resolve; });
  return { gate, release };
}

test('a resize during a display keeps the place that display reaches', async () => {
  const r = fakeRendition();
  queueResizes(r);
  r.display('title');
  await idle(r);
  const hold = held();
  r.display('chapter-10', hold.gate);
  r.resize(560, 800);
  assert.deepEqual(r.resizes, [], 'the resize waits for the display');
  hold.release();
  await idle(r);
  assert.deepEqual(r.resizes, [{ width: 560, height: 800, place: 'chapter-10' }]);
  assert.equal(r.onScreen, 'chapter-10');
});

test('sizes given while a resize waits are laid out once, at the last size', async () => {
  const r = fakeRendition();
  queueResizes(r);
  const hold = held();
  r.display('chapter-2', hold.gate);
  r.resize(900, 800);
  r.resize(700, 800);
  r.resize(560, 780);
  hold.release();
  await idle(r);
  assert.deepEqual(r.resizes, [{ width: 560, height: 780, place: 'chapter-2' }]);
  r.resize(1000, 780);
  await idle(r);
  assert.equal(r.resizes.length, 2, 'a later resize is laid out again');
  assert.equal(r.onScreen, 'chapter-2');
});

test('a resize before the first place is reported shows the place on screen again', async () => {
  const r = fakeRendition();
  queueResizes(r);
  r.display('cover');
  // The renderer reports its place a frame after the display: not yet.
  r.q.enqueue(() => { r.location = undefined; });
  r.resize(560, 800);
  await idle(r);
  assert.equal(r.resizes[0].place, 'cover');
  assert.equal(r.onScreen, 'cover');
});

test('a resize that fails leaves the queue running', async () => {
  const r = fakeRendition({ failResize: true });
  queueResizes(r);
  r.display('one');
  r.resize(560, 800);
  r.display('two');
  await idle(r);
  assert.equal(r.onScreen, 'two');
});

test('a navigation asked for while a resize waits comes after the place the resize keeps', async () => {
  for (const navigate of [(r) => r.display('chapter-7'), (r) => r.next()]) {
    const r = fakeRendition();
    queueResizes(r);
    r.display('title');
    await idle(r);
    const hold = held();
    r.display('chapter-3', hold.gate);
    r.resize(560, 800);
    navigate(r);
    hold.release();
    await idle(r);
    assert.equal(r.resizes[0].place, 'chapter-3', 'the resize keeps the place the earlier display reached');
    assert.ok(['chapter-7', 'chapter-3+1'].includes(r.onScreen), `the newer navigation stays on screen: ${r.onScreen}`);
  }
});

test('a section shown from its top stays at its top after a resize; one read further down keeps its place', async () => {
  for (const [before, after] of [[0, 0], [300, 21]]) {
    const r = fakeRendition();
    const container = { scrollTop: 0 };
    r.manager = { container };
    // The renderer shows a place by scrolling to its first text: past the section's top margin.
    const show = r._display;
    r._display = async (target, gate) => {
      await show(target, gate);
      container.scrollTop = 21;
    };
    queueResizes(r);
    r.display('first-text');
    await idle(r);
    container.scrollTop = before;
    r.resize(800, 600);
    await idle(r);
    assert.equal(container.scrollTop, after, `scrolled ${before} before the resize`);
  }
});
