import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage, resetRecord } from './support/page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { provide, withdraw, PROVIDED_OPERATIONS } from '../../app/shell/providers.js';
import {
  updateStatus,
  afterUpdateStatus,
  getCachedWordCount,
  tellDocumentShown,
  DOCUMENT_SHOWN_EVENT,
} from '../../app/shell/status.js';

let document;
let calls;

function record(name, impl = () => {}) {
  provide(name, (...args) => {
    calls.push(name);
    return impl(...args);
  });
}

beforeEach(() => {
  ({ document } = installPage({ markup: true }));
  resetRecord(state, createInitialState());
  calls = [];
  mock.timers.enable({ apis: ['setTimeout'] });
});

afterEach(() => {
  mock.timers.reset();
  for (const name of Object.keys(PROVIDED_OPERATIONS)) withdraw(name);
  removePage();
});

const words = (text) => text.split(/\s+/).filter(Boolean);

test('updateStatus runs its steps in order and the added hooks after them', () => {
  for (const name of ['startSession', 'applyGutenbergMeta', 'updateProgress', 'registerOpenTab', 'buildReadingStrip']) record(name);
  record('hasPendingSandboxAnnotations', () => true);
  record('showTvbSandboxBanner');
  const remove = afterUpdateStatus(() => calls.push('hook'));
  state.readingMode = true;
  updateStatus();
  assert.deepEqual(calls, [
    'startSession',
    'hasPendingSandboxAnnotations',
    'applyGutenbergMeta',
    'updateProgress',
    'registerOpenTab',
    'buildReadingStrip',
    'hook',
  ]);
  mock.timers.tick(499);
  assert.ok(!calls.includes('showTvbSandboxBanner'));
  mock.timers.tick(1);
  assert.equal(calls.at(-1), 'showTvbSandboxBanner', 'the banner shows 500 ms later');
  remove();
});

test('updateStatus: no banner when nothing is pending, no strip outside reading mode', () => {
  record('hasPendingSandboxAnnotations', () => false);
  record('showTvbSandboxBanner');
  record('buildReadingStrip');
  updateStatus();
  mock.timers.tick(1000);
  assert.deepEqual(calls, ['hasPendingSandboxAnnotations']);
});

test('updateStatus: a failing step does not stop the later ones', () => {
  record('startSession', () => {
    throw new Error('session store full');
  });
  record('applyGutenbergMeta', () => Promise.reject(new Error('offline')));
  record('registerOpenTab');
  const errors = mock.method(console, 'error', () => {});
  updateStatus();
  assert.deepEqual(calls, ['startSession', 'applyGutenbergMeta', 'registerOpenTab']);
  assert.ok(errors.mock.callCount() >= 1);
  errors.mock.restore();
});

test('updateStatus writes the word count to the status line', () => {
  const stat = () => document.getElementById('stat-words').textContent;
  provide('tokenize', words);
  state.fullText = Array.from({ length: 1234 }, () => 'word').join(' ');
  updateStatus();
  assert.equal(stat(), '1,234 words');
  resetRecord(state, createInitialState());
  updateStatus();
  assert.equal(stat(), '—', 'a document without text shows a dash');
});

test('getCachedWordCount tokenises once per document and caches nothing for empty text', () => {
  let runs = 0;
  provide('tokenize', (text) => {
    runs++;
    return words(text);
  });
  assert.equal(getCachedWordCount(), 0);
  assert.equal(state._cachedWordCount, undefined, 'nothing cached without text');
  state.fullText = 'one two three';
  assert.equal(getCachedWordCount(), 3);
  assert.equal(getCachedWordCount(), 3);
  assert.equal(runs, 1);
});

test('getCachedWordCount without the analysis engine reports no count and caches nothing', () => {
  state.fullText = 'one two three';
  assert.equal(getCachedWordCount(), 0);
  assert.equal(state._cachedWordCount, undefined);
});

test('updateStatus writes no copy of the book text into local storage', () => {
  const storage = memoryStorage();
  globalThis.localStorage = storage;
  state._libId = 'lib-7';
  state.fullText = 'a'.repeat(1000);
  updateStatus();
  assert.equal(storage.map.size, 0);
});

test('updateStatus: a full local storage does not interrupt the later steps', () => {
  globalThis.localStorage = memoryStorage({}, { failWrites: true });
  record('buildReadingStrip');
  state._libId = 'lib-9';
  state.fullText = 'text';
  state.readingMode = true;
  updateStatus();
  assert.deepEqual(calls, ['buildReadingStrip']);
});

test('providers: the shell refuses names it does not use', () => {
  assert.throws(() => provide('startSesion', () => {}), /does not use/);
});

test('the document-shown signal goes out once per open, never from a status refresh', () => {
  const heard = [];
  // The page's window, as far as the signal goes.
  const target = new EventTarget();
  globalThis.dispatchEvent = (event) => target.dispatchEvent(event);
  target.addEventListener(DOCUMENT_SHOWN_EVENT, () => heard.push('shown'));
  updateStatus();
  assert.deepEqual(heard, [], 'a status refresh tells nothing');
  tellDocumentShown(101);
  tellDocumentShown(101);
  updateStatus();
  assert.deepEqual(heard, ['shown'], 'one signal for the open');
  tellDocumentShown(102);
  assert.deepEqual(heard, ['shown', 'shown'], 'the next open is told again');
  delete globalThis.dispatchEvent;
});
