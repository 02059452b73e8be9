import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage, resetRecord } from './support/page.js';
import { publishReaderOperations } from './support/reader-operations.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { handleKey, handleFrameMessage, isOwnFrameOrigin, isTextEntry, initKeyboard } from '../../app/shell/keyboard.js';
import { isPaletteOpen, closePalette, initPalette } from '../../app/shell/palette.js';
import { registerPageDrawer } from '../../app/reader/page-drawers.js';

let window;
let document;
let drawnPages;
let calls;
const $ = (id) => document.getElementById(id);

// Page-global operations of subsystems outside the shell, recorded by name.
const PAGE_OPERATIONS = ['openSearch', 'printBook'];

function press(target, key, mods = {}) {
  const event = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...mods });
  target.dispatchEvent(event);
  return event;
}

function openTextBook(pages = 10, currentPage = 5) {
  Object.assign(state, { fileName: 'a.txt', fileType: 'txt', totalPages: pages, currentPage, txtPages: Array.from({ length: pages }, () => 'x') });
}

beforeEach(() => {
  ({ window, document } = installPage({ markup: true }));
  globalThis.localStorage = memoryStorage();
  resetRecord(state, createInitialState());
  drawnPages = [];
  calls = [];
  registerPageDrawer('txt', (n) => drawnPages.push(n));
  for (const name of PAGE_OPERATIONS) window[name] = () => calls.push(name);
  publishReaderOperations(window);
  initPalette(document);
  initKeyboard(window);
});

afterEach(() => {
  closePalette();
  removePage();
});

describe('page turns', () => {
  const cases = [
    { key: 'ArrowRight', page: 6 },
    { key: 'ArrowDown', page: 6 },
    { key: 'ArrowLeft', page: 4 },
    { key: 'ArrowUp', page: 4 },
  ];
  for (const { key, page } of cases) {
    test(`${key} shows page ${page}`, () => {
      openTextBook();
      press(document.body, key);
      assert.deepEqual(drawnPages, [page]);
    });
  }

  const controls = [
    { markup: '<input>', turns: false },
    { markup: '<input type="range" min="12" max="26">', turns: false },
    { markup: '<input type="checkbox">', turns: false },
    { markup: '<select><option>a</option><option>b</option></select>', turns: false },
    { markup: '<textarea></textarea>', turns: false },
    { markup: '<button>Next</button>', turns: true },
  ];
  for (const { markup, turns } of controls) {
    test(`ArrowRight on a focused ${markup} ${turns ? 'turns' : 'leaves'} the page`, () => {
      openTextBook();
      const box = document.createElement('div');
      box.innerHTML = markup;
      document.body.append(box);
      const control = box.firstElementChild;
      control.focus();
      press(control, 'ArrowRight');
      assert.deepEqual(drawnPages, turns ? [6] : []);
    });
  }
});

describe('palette and Escape', () => {
  for (const mods of [{ ctrlKey: true }, { metaKey: true }, { altKey: true }]) {
    test(`${Object.keys(mods)[0]} with K opens the palette`, () => {
      const event = press(document.body, 'k', mods);
      assert.ok(event.defaultPrevented);
      assert.ok(isPaletteOpen());
      assert.equal(document.activeElement, $('palette-input'));
    });
  }

  test('K without a modifier does nothing', () => {
    press(document.body, 'k');
    assert.ok(!isPaletteOpen());
  });

  test('Escape in the palette in reading mode closes it; a second Escape leaves reading mode', () => {
    state.readingMode = true;
    press(document.body, 'K', { ctrlKey: true });
    press($('palette-input'), 'Escape');
    assert.ok(!isPaletteOpen());
    assert.equal(state.readingMode, true);
    press(document.body, 'Escape');
    assert.equal(state.readingMode, false);
    assert.ok(!document.body.classList.contains('reading-mode'));
  });

  test('Escape outside reading mode with the palette shut does nothing', () => {
    press(document.body, 'Escape');
    assert.equal(state.readingMode, false);
  });
});

describe('command shortcuts', () => {
  const cases = [
    { key: 'f', call: 'openSearch' },
    { key: 'p', call: 'printBook' },
    { key: 'P', call: 'printBook' },
    { key: 'F', call: null },
  ];
  for (const { key, call } of cases) {
    test(`Ctrl+${key} ${call ? `calls ${call}` : 'is left to the browser'}`, () => {
      const event = press(document.body, key, { ctrlKey: true });
      assert.deepEqual(calls, call ? [call] : []);
      assert.equal(event.defaultPrevented, Boolean(call));
    });
  }

  test('Ctrl+= and Ctrl+- change the text size of a reflowing book', () => {
    openTextBook();
    const before = state.fontSize;
    press(document.body, '=', { ctrlKey: true });
    assert.ok(state.fontSize > before);
    press(document.body, '-', { ctrlKey: true });
    press(document.body, '_', { ctrlKey: true });
    assert.ok(state.fontSize < before);
  });
});

describe('annotation shortcuts', () => {
  test('Ctrl+B asks for a bookmark name; Ctrl+Shift+B does not', () => {
    openTextBook();
    press(document.body, 'B', { ctrlKey: true, shiftKey: true });
    assert.equal($('inline-input-dialog'), null);
    const event = press(document.body, 'b', { ctrlKey: true });
    assert.ok(event.defaultPrevented);
    assert.match($('inline-input-dialog').textContent, /Name this bookmark:/);
  });

  test('Ctrl+Shift+H arms yellow and Ctrl+Shift+N note mode', () => {
    openTextBook();
    press(document.body, 'H', { ctrlKey: true, shiftKey: true });
    assert.equal(state._pendingHighlightColor, 'yellow');
    press(document.body, 'N', { ctrlKey: true, shiftKey: true });
    assert.equal(state._pendingNoteMode, true);
  });

  test('Ctrl+B while typing in the search box adds no bookmark, but Ctrl+F still opens the search', () => {
    openTextBook();
    const field = document.createElement('input');
    field.type = 'search';
    document.body.append(field);
    field.focus();
    const bookmark = press(field, 'b', { ctrlKey: true });
    assert.equal(bookmark.defaultPrevented, false);
    assert.equal($('inline-input-dialog'), null);
    press(field, 'f', { ctrlKey: true });
    assert.deepEqual(calls, ['openSearch']);
  });
});

describe('text entry detection', () => {
  const cases = [
    { markup: '<input type="text">', typing: true },
    { markup: '<input>', typing: true },
    { markup: '<input type="checkbox">', typing: false },
    { markup: '<textarea></textarea>', typing: true },
    { markup: '<div contenteditable="true"><span>x</span></div>', typing: true, pick: 'span' },
    { markup: '<button>b</button>', typing: false },
  ];
  for (const { markup, typing, pick } of cases) {
    test(`${markup} ${typing ? 'takes' : 'does not take'} typed text`, () => {
      const box = document.createElement('div');
      box.innerHTML = markup;
      document.body.append(box);
      const element = pick ? box.querySelector(pick) : box.firstElementChild;
      assert.equal(isTextEntry(element), typing);
    });
  }
});

describe('Escape relayed from content frames', () => {
  const origins = [
    { origin: 'http://localhost', accepted: true },
    { origin: 'null', accepted: true },
    { origin: '', accepted: true },
    { origin: 'https://evil.example', accepted: false },
  ];
  for (const { origin, accepted } of origins) {
    test(`from the origin "${origin}" it is ${accepted ? 'accepted' : 'ignored'}`, () => {
      assert.equal(isOwnFrameOrigin(origin, 'http://localhost'), accepted);
      state.readingMode = true;
      handleFrameMessage({ origin, data: { type: 'keydown', key: 'Escape' }, currentTarget: window });
      assert.equal(state.readingMode, !accepted);
    });
  }

  test('other messages and a shut reading mode change nothing', () => {
    state.readingMode = true;
    handleFrameMessage({ origin: 'null', data: { type: 'keydown', key: 'Enter' } });
    handleFrameMessage({ origin: 'null', data: 'Escape' });
    assert.equal(state.readingMode, true);
    state.readingMode = false;
    handleFrameMessage({ origin: 'null', data: { type: 'keydown', key: 'Escape' } });
    assert.equal(state.readingMode, false);
  });

  test('relayed arrow keys turn the page, from the page\'s own frames only', () => {
    openTextBook();
    handleFrameMessage({ origin: 'null', data: { type: 'keydown', key: 'ArrowRight' }, currentTarget: window });
    handleFrameMessage({ origin: 'null', data: { type: 'keydown', key: 'ArrowUp' }, currentTarget: window });
    handleFrameMessage({ origin: 'https://evil.example', data: { type: 'keydown', key: 'ArrowRight' }, currentTarget: window });
    assert.deepEqual(drawnPages, [6, 4]);
  });

  test('handleKey ignores an event without a key', () => {
    assert.doesNotThrow(() => handleKey({}));
  });
});
