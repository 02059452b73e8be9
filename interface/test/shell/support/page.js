// A browser-like page for the shell's tests: happy-dom's window and document installed as globals,
// optionally filled with the real page markup (scripts and remote stylesheets left out).
import { Window } from 'happy-dom';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const INDEX_HTML = fileURLToPath(new URL('../../../index.html', import.meta.url));

export function pageMarkup() {
  const html = readFileSync(INDEX_HTML, 'utf8');
  const body = html.slice(html.indexOf('<body>') + '<body>'.length, html.indexOf('</body>'));
  return body.replace(/<script\b[^>]*>[\s\S]*?<\/script>/g, '');
}

/** A fresh document; with `markup` true it holds the page's own body. */
export function installPage({ markup = false, width = 1280 } = {}) {
  const window = new Window({ url: 'http://localhost/', width, height: 800 });
  const { document } = window;
  if (markup) document.body.innerHTML = pageMarkup();
  globalThis.window = window;
  globalThis.document = document;
  globalThis.innerWidth = width;
  globalThis.localStorage = window.localStorage;
  return { window, document, localStorage: window.localStorage };
}

export function removePage() {
  const { window } = globalThis;
  delete globalThis.window;
  delete globalThis.document;
  delete globalThis.innerWidth;
  delete globalThis.localStorage;
  window?.happyDOM?.abort?.();
  window?.close?.();
}

/**
 * Records every download the page offers instead of following its link: `offered` gets
 * { blob, fileName } for each, `released` every object address the page lets go. `mock` is
 * node:test's, which puts the object addresses back when the test restores its mocks.
 */
export function recordDownloads(mock) {
  const offered = [];
  const released = [];
  mock.method(URL, 'createObjectURL', (blob) => {
    offered.push({ blob });
    return `blob:tavro/${offered.length}`;
  });
  mock.method(URL, 'revokeObjectURL', (url) => released.push(url));
  globalThis.document.addEventListener('click', (event) => {
    const link = event.target.closest?.('a[download]');
    if (!link) return;
    event.preventDefault();
    offered.at(-1).fileName = link.download;
  }, true);
  return { offered, released };
}

/** A storage object over a Map; `failWrites` makes every write throw like a full quota. */
export function memoryStorage(entries = {}, { failWrites = false } = {}) {
  const map = new Map(Object.entries(entries));
  return {
    map,
    getItem: (key) => (map.has(key) ? map.get(key) : null),
    setItem: (key, value) => {
      if (failWrites) throw new Error('QuotaExceededError');
      map.set(key, String(value));
    },
    removeItem: (key) => map.delete(key),
  };
}

/** Puts a shared record back to its initial fields, dropping fields added while it was in use. */
export function resetRecord(record, initial) {
  for (const key of Object.keys(record)) delete record[key];
  Object.assign(record, initial);
}
