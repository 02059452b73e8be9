// A happy-dom page for the annotation tests, with the text-marking library published as the page
// does, and a reader state of our own so that no test leaks records into another.
import Mark from 'mark.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { installPage, removePage } from '../shell/support/page.js';

export function installAnnotationPage({ width = 1280 } = {}) {
  const { window } = installPage({ width });
  window.Mark = Mark;
  // The marking library reaches these as globals, as it would in the page.
  globalThis.NodeFilter = window.NodeFilter;
  globalThis.Node = window.Node;
  globalThis.NodeList = window.NodeList;
  return window;
}

export function removeAnnotationPage() {
  delete globalThis.NodeFilter;
  delete globalThis.Node;
  delete globalThis.NodeList;
  removePage();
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
