// A happy-dom page for the annotation tests, with the text-marking library published as the page
// does, and a reader state of our own so that no test leaks records into another.
import { Window } from 'happy-dom';
import Mark from 'mark.js';
import { state, createInitialState } from '../../app/shell/state.js';

export function installAnnotationPage({ width = 1280 } = {}) {
  const window = new Window({ url: 'http://localhost/', width, height: 800 });
  window.Mark = Mark;
  globalThis.window = window;
  globalThis.document = window.document;
  globalThis.localStorage = window.localStorage;
  globalThis.innerWidth = width;
  // The marking library reaches these as globals, as it would in the page.
  globalThis.NodeFilter = window.NodeFilter;
  globalThis.Node = window.Node;
  globalThis.NodeList = window.NodeList;
  return window;
}

export function removeAnnotationPage() {
  const { window } = globalThis;
  delete globalThis.window;
  delete globalThis.document;
  delete globalThis.localStorage;
  delete globalThis.innerWidth;
  delete globalThis.NodeFilter;
  delete globalThis.Node;
  delete globalThis.NodeList;
  window?.happyDOM?.abort?.();
  window?.close?.();
}

/** Puts the shared reader state back to its initial values, then applies `fields`. */
export function resetState(fields = {}) {
  Object.assign(state, createInitialState(), fields);
  return state;
}

/** Storage over a Map; `quotaError` makes every write throw the browser's quota error. */
export function fakeStorage(entries = {}, { quotaError = null } = {}) {
  const map = new Map(Object.entries(entries));
  const writes = [];
  return {
    writes,
    map,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem(key, value) {
      writes.push(key);
      if (quotaError) {
        const err = new Error('The quota has been exceeded.');
        err.name = quotaError;
        throw err;
      }
      map.set(key, String(value));
    },
    removeItem: (key) => map.delete(key),
  };
}
