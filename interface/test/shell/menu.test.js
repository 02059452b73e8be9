import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage, resetRecord } from './support/page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import {
  toggleMenu,
  closeMenu,
  isMenuOpen,
  updateMenuState,
  cycleThemeFromMenu,
  nextTheme,
  initMenu,
  DOCUMENT_MENU_ITEMS,
} from '../../app/shell/menu.js';

let document;
const $ = (id) => document.getElementById(id);

beforeEach(() => {
  ({ document } = installPage({ markup: true }));
  globalThis.localStorage = memoryStorage();
  resetRecord(state, createInitialState());
  initMenu(document);
});

afterEach(() => removePage());

describe('opening and closing', () => {
  test('the menu and its button change together', () => {
    toggleMenu();
    assert.ok(isMenuOpen());
    assert.ok($('menu-btn').classList.contains('menu-open'));
    toggleMenu();
    assert.ok(!isMenuOpen());
    assert.ok(!$('menu-btn').classList.contains('menu-open'));
  });

  test('a click outside closes it; clicks inside the menu or on the button do not', () => {
    toggleMenu();
    $('menu-theme-label').click();
    assert.ok(isMenuOpen(), 'a setting row keeps the menu open');
    $('book-title').click();
    assert.ok(!isMenuOpen());
  });

  test('closeMenu on a closed menu changes nothing', () => {
    closeMenu();
    assert.ok(!isMenuOpen());
  });
});

describe('updateMenuState', () => {
  const cases = [
    { name: 'no document', fields: {}, disabled: true, saveRow: '', saveButton: 'none' },
    { name: 'a document outside the library', fields: { fileName: 'a.txt' }, disabled: false, saveRow: '', saveButton: '' },
    { name: 'a document in the library', fields: { fileName: 'a.txt', _libId: 'x' }, disabled: false, saveRow: 'none', saveButton: 'none' },
  ];
  for (const { name, fields, disabled, saveRow, saveButton } of cases) {
    test(name, () => {
      Object.assign(state, fields);
      updateMenuState();
      for (const id of DOCUMENT_MENU_ITEMS) {
        assert.equal($(id).disabled, disabled, id);
        assert.equal($(id).classList.contains('disabled'), disabled, id);
      }
      assert.equal($('menu-save-lib').style.display, saveRow);
      assert.equal($('menu-save-lib').classList.contains('disabled'), disabled);
      assert.equal($('btn-add-lib').style.display, saveButton);
    });
  }
});

describe('themes from the menu', () => {
  test('the cycle is light, sepia, dark, light', () => {
    assert.deepEqual(['light', 'sepia', 'dark'].map(nextTheme), ['sepia', 'dark', 'light']);
  });

  test('each use applies the next theme, marks its swatch and names it in the label', () => {
    const seen = [];
    for (let i = 0; i < 3; i += 1) {
      cycleThemeFromMenu();
      seen.push([document.documentElement.getAttribute('data-theme'), $('menu-theme-label').textContent]);
    }
    assert.deepEqual(seen, [
      ['sepia', 'Theme: Sepia'],
      ['dark', 'Theme: Dark'],
      ['', 'Theme: Light'],
    ]);
    assert.ok(document.querySelector('.swatch-light').classList.contains('active'));
    assert.equal(localStorage.getItem('tavro_theme'), 'light');
  });
});
