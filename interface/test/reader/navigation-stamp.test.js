// Every navigation asked of the reader takes the next number; a step that runs late on behalf of
// an older navigation finds a newer number and does nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';

globalThis.window ??= globalThis;
globalThis.requestAnimationFrame ??= (step) => setTimeout(step, 0);
const { beginNavigation, currentNavigation, isCurrentNavigation, markRenditionNavigations, displayAgainFor, renditionCanStep } = await import(
  '../../app/reader/navigation-stamp.js'
);
const { displayAndLand } = await import('../../app/reader/epub-landing.js');

// A rendition showing the middle section of three, unless `at` names the first or the last.
function fakeRendition({ at = 'middle' } = {}) {
  const section = { prev: () => (at === 'first' ? undefined : {}), next: () => (at === 'last' ? undefined : {}) };
  const r = {
    shown: [],
    manager: { views: { first: () => ({ section }), last: () => ({ section }) } },
    display(target) {
      r.shown.push(target);
      return Promise.resolve(target);
    },
    next() {
      r.shown.push('next');
      return Promise.resolve();
    },
    prev() {
      r.shown.push('prev');
      return Promise.resolve();
    },
    getContents: () => [],
  };
  return r;
}

test('each navigation takes a new number', () => {
  const s = { _navigation: 0 };
  const first = beginNavigation(s);
  assert.equal(isCurrentNavigation(first, s), true);
  const second = beginNavigation(s);
  assert.notEqual(first, second);
  assert.equal(isCurrentNavigation(first, s), false);
  assert.equal(currentNavigation(s), second);
});

test('display, next and previous of a rendition are navigations; showing again is not', async () => {
  const s = { _navigation: 0 };
  const r = fakeRendition();
  markRenditionNavigations(r, s);
  for (const step of [() => r.display('a.xhtml'), () => r.next(), () => r.prev()]) {
    const before = currentNavigation(s);
    await step();
    assert.equal(currentNavigation(s), before + 1);
  }
  const stamp = currentNavigation(s);
  assert.equal(await displayAgainFor(r, stamp, 'a.xhtml#x', s), 'a.xhtml#x');
  assert.equal(currentNavigation(s), stamp, 'showing a place again asks for no navigation');
  r.next();
  assert.equal(await displayAgainFor(r, stamp, 'a.xhtml#x', s), null, 'after a newer navigation nothing is shown');
  assert.deepEqual(r.shown, ['a.xhtml', 'next', 'prev', 'a.xhtml#x', 'next']);
});

test('a previous or next step with no section to go to is no navigation', async () => {
  for (const [at, step] of [['first', 'prev'], ['last', 'next']]) {
    const s = { _navigation: 0 };
    const r = fakeRendition({ at });
    markRenditionNavigations(r, s);
    await r[step]();
    assert.equal(currentNavigation(s), 0, `${step} on the ${at} section`);
    assert.equal(renditionCanStep(r, step), false);
  }
  const s = { _navigation: 0 };
  const r = fakeRendition({ at: 'first' });
  r.q = { running: true, _q: [] };
  markRenditionNavigations(r, s);
  await r.prev();
  assert.equal(currentNavigation(s), 1, 'a step asked while the renderer is still busy counts');
  assert.equal(renditionCanStep({}, 'prev'), false, 'nothing shown yet: no step');
});

test('a contents entry lands on its place again, unless the reader was sent elsewhere meanwhile', async () => {
  const { state } = await import('../../app/shell/state.js');
  for (const [label, meanwhile, expected] of [
    ['left alone', () => {}, ['s.xhtml#h2', 's.xhtml#h2']],
    ['a page turned', (r) => r.next(), ['s.xhtml#h2', 'next']],
    ['a previous step on the first section', (r) => r.prev(), ['s.xhtml#h2', 'prev', 's.xhtml#h2']],
  ]) {
    const r = fakeRendition({ at: label.includes('first') ? 'first' : 'middle' });
    markRenditionNavigations(r);
    const landing = displayAndLand(r, 's.xhtml#h2');
    // The landing waits for the section's pictures and a couple of frames: the page turns now.
    await Promise.resolve();
    meanwhile(r);
    await landing;
    assert.deepEqual(r.shown, expected, label);
  }
  assert.ok(state._navigation > 0);
});
