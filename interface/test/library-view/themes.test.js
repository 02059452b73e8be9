import { test } from 'node:test';
import assert from 'node:assert/strict';
import { assignBookTheme, THEME_FOLDER_CLASS, folderClassFor } from '../../app/library-view/themes.js';

test('a book is filed under the theme its title and file name point to', () => {
  const cases = [
    [{ title: 'War and Peace', fileType: 'epub' }, 'War & Conflict'],
    [{ title: 'Notes', name: 'love-letters.pdf', fileType: 'pdf' }, 'Love & Desire'],
    // The underscore joins words, so "love_letters" holds no seed.
    [{ title: 'Notes', name: 'love_letters.pdf', fileType: 'pdf' }, 'Documents & Research'],
    [{ title: 'Nothing here', name: 'x.epub', fileType: 'epub' }, 'Fiction & Literature'],
    [{ title: 'Nothing here', name: 'x.pdf', fileType: 'pdf' }, 'Documents & Research'],
    [{ title: 'Nothing here', name: 'x.mobi', fileType: 'mobi' }, 'Uncategorised'],
    [{}, 'Uncategorised'],
    // Upper case and punctuation do not hide a word; a seed repeated counts once.
    [{ title: 'WAR! war, war; and LOVE & love & kiss' }, 'Love & Desire'],
  ];
  for (const [record, expected] of cases) assert.equal(assignBookTheme(record), expected, JSON.stringify(record));
});

test('equal scores go to the theme earlier in the table', () => {
  const seeds = { First: ['apple'], Second: ['pear'] };
  assert.equal(assignBookTheme({ title: 'pear apple' }, seeds), 'First');
  assert.equal(assignBookTheme({ title: 'pear pear apple plum' }, { First: ['apple'], Second: ['pear', 'plum'] }), 'Second');
});

test('folder colours: themes share colour classes, every other name is "other"', () => {
  assert.equal(Object.keys(THEME_FOLDER_CLASS).length, 14);
  const cases = [
    ['War & Conflict', 'lib-folder-war'],
    ['Knowledge & Truth', 'lib-folder-death'],
    ['Family & Kinship', 'lib-folder-love'],
    ['Uncategorised', 'lib-folder-other'],
    ['My folder', 'lib-folder-other'],
    ['constructor', 'lib-folder-other'],
  ];
  for (const [name, cls] of cases) assert.equal(folderClassFor(name), cls, name);
});
