// An EPUB view manager that is torn down leaves nothing on the page's window: the renderer's own
// manager and stage are used, on a window that counts its listeners.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

// As in the page, the window's add and remove are its class's, not its own.
class CountingWindow {
  #listeners = [];

  addEventListener(type, listener) {
    this.#listeners.push({ type, listener });
  }

  removeEventListener(type, listener) {
    this.#listeners = this.#listeners.filter((held) => held.type !== type || held.listener !== listener);
  }

  held() {
    return this.#listeners.map(({ type }) => type).sort();
  }
}

const win = new CountingWindow();
globalThis.window = win;
globalThis.requestAnimationFrame ??= (step) => setTimeout(step, 0);
const require = createRequire(import.meta.url);
const Rendition = require('epubjs/lib/rendition.js').default;
const Stage = require('epubjs/lib/managers/helpers/stage.js').default;
const { releaseManagerWindowListeners, defaultViewManagerOf } = await import('../../../app/documents/epub/epub-window-listeners.js');

const Manager = defaultViewManagerOf({ Rendition });

// What the manager's render does with the window, then what its destroy does.
function renderThenTearDown() {
  const manager = Object.create(Manager.prototype);
  manager.settings = { fullsize: false };
  manager.container = new EventTarget();
  manager.stage = Object.create(Stage.prototype);
  manager.stage.onOrientationChange(manager.onOrientationChange.bind(manager));
  manager.addEventListeners();
  const whileOpen = win.held();
  manager.removeEventListeners();
  return { whileOpen, afterwards: win.held() };
}

test('the renderer’s default view manager is found through the published renderer', () => {
  assert.equal(typeof Manager, 'function');
  assert.equal(defaultViewManagerOf(null), null);
  assert.equal(defaultViewManagerOf({}), null);
});

test('a torn-down view manager takes its unload and orientation listeners off the window', () => {
  releaseManagerWindowListeners(Manager, win);
  win.addEventListener('message', () => {}); // the page's own listener stays
  const { whileOpen, afterwards } = renderThenTearDown();
  assert.deepEqual(whileOpen, ['message', 'orientationchange', 'unload']);
  assert.deepEqual(afterwards, ['message']);
  // The window's own add is back in place: the page's later listeners are not noted.
  assert.equal(Object.prototype.hasOwnProperty.call(win, 'addEventListener'), false);
});

test('releasing twice wraps once, and every manager of many opens leaves nothing behind', () => {
  releaseManagerWindowListeners(Manager, win);
  releaseManagerWindowListeners(Manager, win);
  for (let open = 0; open < 5; open += 1) {
    const { whileOpen, afterwards } = renderThenTearDown();
    assert.deepEqual(whileOpen, ['message', 'orientationchange', 'unload']);
    assert.deepEqual(afterwards, ['message']);
  }
});

test('a class without the two steps, or no class, is left alone', () => {
  class Bare {}
  releaseManagerWindowListeners(Bare, win);
  releaseManagerWindowListeners(null, win);
  assert.deepEqual(Object.getOwnPropertyNames(Bare.prototype), ['constructor']);
});
