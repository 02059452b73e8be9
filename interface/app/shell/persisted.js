// Restores the annotations, typography, theme and display settings from local storage at start-up.
// Each key is read in its own guard: a missing or empty value, text that does not parse or any
// exception keeps the initial value, and nothing is reported.

import { state, displaySettings } from './state.js';
import { readSetting } from './storage.js';
import { isFontFamily, typographyNumber } from './typography-values.js';

export const SETTING_KEYS = Object.freeze({
  highlights: 'tavro_highlights',
  bookmarks: 'tavro_bookmarks',
  fontSize: 'tavro_font_size',
  fontFamily: 'tavro_font_family',
  lineHeight: 'tavro_line_height',
  maxWidth: 'tavro_max_width',
  theme: 'tavro_theme',
  coverMode: 'tavro_cover_mode',
  readingStrip: 'tavro_reading_strip',
});

const DECIMAL = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)\s*$/;

/** The page's `data-theme` value: empty for light, the theme's name otherwise. */
export function themeAttribute(theme) {
  return theme === 'light' ? '' : String(theme);
}

function storedText(storage, key) {
  const value = readSetting(key, storage);
  return typeof value === 'string' && value !== '' ? value : null;
}

function restoreList(storage, key, apply) {
  const text = storedText(storage, key);
  if (text === null) return;
  try {
    const list = JSON.parse(text);
    // Only a list can stand in for the annotation lists; anything else would break their readers.
    if (Array.isArray(list)) apply(list);
  } catch {
    // Not JSON: keep the initial empty list.
  }
}

// A typography number outside its control's range is not taken: these values become style text.
function restoreNumber(storage, key, apply, field) {
  const text = storedText(storage, key);
  if (text === null || !DECIMAL.test(text)) return;
  const value = field ? typographyNumber(field, text) : Number(text);
  if (value !== null && Number.isFinite(value)) apply(value);
}

function restoreText(storage, key, apply) {
  const text = storedText(storage, key);
  if (text !== null) apply(text);
}

/**
 * Reads the stored settings into `target` (the reader state), `settings` (the display settings of
 * the library view and reading strip) and the `data-theme` attribute of `root`. Typography values
 * outside what their controls can hold are not taken; nothing is re-rendered.
 */
export function loadPersisted({
  storage,
  target = state,
  settings = displaySettings,
  root = globalThis.document?.documentElement,
} = {}) {
  restoreList(storage, SETTING_KEYS.highlights, (list) => (target.highlights = list));
  restoreList(storage, SETTING_KEYS.bookmarks, (list) => (target.bookmarks = list));
  restoreNumber(storage, SETTING_KEYS.fontSize, (n) => (target.fontSize = n), 'fontSize');
  restoreNumber(storage, SETTING_KEYS.lineHeight, (n) => (target.lineHeight = n), 'lineHeight');
  restoreNumber(storage, SETTING_KEYS.maxWidth, (n) => (target.maxWidth = n), 'maxWidth');
  // Only one of the four choices: any other text would be written into the pages' styles.
  restoreText(storage, SETTING_KEYS.fontFamily, (family) => isFontFamily(family) && (target.fontFamily = family));
  restoreText(storage, SETTING_KEYS.theme, (theme) => {
    target.theme = theme;
    // An unknown value gives an attribute no theme rule matches, so the light tokens show.
    root?.setAttribute('data-theme', themeAttribute(theme));
  });
  restoreText(storage, SETTING_KEYS.coverMode, (mode) => (settings.coverMode = mode));
  restoreText(storage, SETTING_KEYS.readingStrip, (value) => (settings.readingStrip = value !== 'off'));
}
