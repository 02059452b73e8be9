import { test } from 'node:test';
import assert from 'node:assert/strict';
import { loadPersisted } from '../../app/shell/persisted.js';
import { createInitialState, createDisplaySettings } from '../../app/shell/state.js';
import { memoryStorage } from './support/page.js';

function fakeRoot() {
  const attributes = new Map();
  return { attributes, setAttribute: (name, value) => attributes.set(name, value) };
}

function restore(entries, storage = memoryStorage(entries)) {
  const target = createInitialState();
  const settings = createDisplaySettings();
  const root = fakeRoot();
  loadPersisted({ storage, target, settings, root });
  return { target, settings, theme: root.attributes.get('data-theme') };
}

const initial = createInitialState();

test('loadPersisted restores every stored setting', () => {
  const highlights = [{ id: 'h1', color: 'teal', text: 'call me Ishmael' }];
  const bookmarks = [{ id: 'b1', page: 12 }];
  const { target, settings, theme } = restore({
    tavro_highlights: JSON.stringify(highlights),
    tavro_bookmarks: JSON.stringify(bookmarks),
    tavro_font_size: '20',
    tavro_font_family: 'Georgia',
    tavro_line_height: '1.9',
    tavro_max_width: '760',
    tavro_theme: 'dark',
    tavro_cover_mode: 'real',
    tavro_reading_strip: 'off',
  });
  assert.deepEqual(target.highlights, highlights);
  assert.deepEqual(target.bookmarks, bookmarks);
  assert.equal(target.fontSize, 20);
  assert.equal(target.fontFamily, 'Georgia');
  assert.equal(target.lineHeight, 1.9);
  assert.equal(target.maxWidth, 760);
  assert.equal(target.theme, 'dark');
  assert.equal(theme, 'dark');
  assert.equal(settings.coverMode, 'real');
  assert.equal(settings.readingStrip, false);
});

// Each bad value keeps its field's initial value and never stops the other keys.
const badValues = [
  ['highlights that are not JSON', { tavro_highlights: '[{oops' }, (t) => assert.deepEqual(t.highlights, [])],
  ['highlights that are JSON but no list', { tavro_highlights: '{"a":1}' }, (t) => assert.deepEqual(t.highlights, [])],
  ['bookmarks of JSON null', { tavro_bookmarks: 'null' }, (t) => assert.deepEqual(t.bookmarks, [])],
  ['a font size that is not a number', { tavro_font_size: 'large' }, (t) => assert.equal(t.fontSize, initial.fontSize)],
  ['a font size with a unit', { tavro_font_size: '18px' }, (t) => assert.equal(t.fontSize, initial.fontSize)],
  ['an empty line height', { tavro_line_height: '' }, (t) => assert.equal(t.lineHeight, initial.lineHeight)],
  ['a width of "Infinity"', { tavro_max_width: 'Infinity' }, (t) => assert.equal(t.maxWidth, initial.maxWidth)],
  ['an empty font family', { tavro_font_family: '' }, (t) => assert.equal(t.fontFamily, 'Lora')],
  ['an empty theme', { tavro_theme: '' }, (t) => assert.equal(t.theme, 'light')],
];

for (const [name, entries, check] of badValues) {
  test(`loadPersisted keeps the initial value for ${name}`, () => {
    const { target } = restore({ ...entries, tavro_font_family: entries.tavro_font_family ?? 'Georgia' });
    check(target);
    if (!('tavro_font_family' in entries)) assert.equal(target.fontFamily, 'Georgia', 'later keys still restored');
  });
}

// These values are written into the pages' styles: only what their controls can hold is taken.
test('loadPersisted takes typography only within what its controls hold', () => {
  const { target } = restore({ tavro_font_size: '99', tavro_line_height: '.5', tavro_max_width: '900', tavro_font_family: 'Lora";}\n@import url(http://x.invalid/a.css);' });
  assert.equal(target.fontSize, initial.fontSize);
  assert.equal(target.lineHeight, initial.lineHeight);
  assert.equal(target.maxWidth, 900);
  assert.equal(target.fontFamily, 'Lora');
  assert.equal(restore({ tavro_font_size: '11', tavro_font_family: 'monospace' }).target.fontSize, 11, 'the zoom reaches 11');
  assert.equal(restore({ tavro_font_family: 'Comic Sans' }).target.fontFamily, 'Lora');
});

test('loadPersisted: the theme attribute is empty for light and the value otherwise', () => {
  assert.equal(restore({ tavro_theme: 'light' }).theme, '');
  assert.equal(restore({ tavro_theme: 'sepia' }).theme, 'sepia');
  // An unknown theme is kept as written; no theme rule matches it, so the light tokens show.
  const unknown = restore({ tavro_theme: 'neon' });
  assert.equal(unknown.target.theme, 'neon');
  assert.equal(unknown.theme, 'neon');
  assert.equal(restore({}).theme, undefined, 'nothing stored: the attribute is left alone');
});

test('loadPersisted: the reading strip is on unless stored as "off"', () => {
  assert.equal(restore({}).settings.readingStrip, true);
  assert.equal(restore({ tavro_reading_strip: 'on' }).settings.readingStrip, true);
  assert.equal(restore({ tavro_reading_strip: 'yes' }).settings.readingStrip, true);
  assert.equal(restore({ tavro_reading_strip: 'off' }).settings.readingStrip, false);
});

test('loadPersisted survives a storage whose every read throws', () => {
  const throwing = {
    getItem() {
      throw new Error('SecurityError');
    },
  };
  const { target, settings } = restore({}, throwing);
  assert.deepEqual(target, createInitialState());
  assert.deepEqual(settings, createDisplaySettings());
});

test('loadPersisted only reads: it writes nothing back', () => {
  const storage = memoryStorage({ tavro_theme: 'dark', tavro_font_size: '19' });
  const writes = [];
  storage.setItem = (key) => writes.push(key);
  storage.removeItem = (key) => writes.push(key);
  restore({}, storage);
  assert.deepEqual(writes, []);
});
