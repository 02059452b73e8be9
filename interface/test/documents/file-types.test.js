import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  getFileType,
  isFileTooLarge,
  checkOpenableFile,
  parseExtensionList,
  FORMAT_BUTTONS,
  FILE_INPUT_ACCEPT,
  MAX_FILE_BYTES,
} from '../../app/documents/file-types.js';

const typeCases = [
  ['book.pdf', 'pdf'],
  ['Novel.PDF', 'pdf'],
  ['story.epub', 'epub'],
  ['notes.txt', 'txt'],
  ['old.doc', 'docx'],
  ['report.DocX', 'docx'],
  ['kindle.mobi', 'mobi'],
  ['kindle.azw', 'mobi'],
  ['x.AZW3', 'mobi'],
  ['tale.fb2', 'fb2'],
  ['comic.cbz', 'cbz'],
  ['page.html', 'html'],
  ['page.HTM', 'html'],
  ['readme.md', 'md'],
  ['shared.tvb', 'tvb'],
  ['library.tavro', 'tavro'],
  ['my.book.v2.epub', 'epub'],
  // refused
  ['notes', null],
  ['archive.tar.gz', null],
  ['book.pdf ', null],
  ['book.pdf.', null],
  ['book.p-df', null],
  ['x.constructor', null],
  ['x.__proto__', null],
  ['', null],
  [null, null],
  [undefined, null],
];

test('getFileType maps the final extension, ignoring case, and refuses everything else', () => {
  for (const [name, expected] of typeCases) {
    assert.equal(getFileType(name), expected, `getFileType(${JSON.stringify(name)})`);
  }
});

test('the size limit admits exactly 200 MiB and refuses one byte more', () => {
  assert.equal(MAX_FILE_BYTES, 209_715_200);
  assert.equal(isFileTooLarge(209_715_200), false);
  assert.equal(isFileTooLarge(209_715_201), true);
  assert.equal(isFileTooLarge(0), false);
});

test('checkOpenableFile gives the kind, or the notice of the first failed check', () => {
  const cases = [
    [{ name: 'a.pdf', size: 209_715_200 }, { fileType: 'pdf' }],
    [{ name: 'a.pdf', size: 209_715_201 }, { message: 'File too large (>200MB). Try a smaller file.' }],
    // Size is checked before the kind, as the size notice is the more useful one.
    [{ name: 'a.zip', size: 209_715_201 }, { message: 'File too large (>200MB). Try a smaller file.' }],
    [{ name: 'a.zip', size: 10 }, { message: 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.' }],
    [{ name: 'empty.epub', size: 0 }, { fileType: 'epub' }],
    // Plain text stops lower, at what the reader can hold while it opens.
    [{ name: 'big.txt', size: 52_428_800 }, { fileType: 'txt' }],
    [{ name: 'big.TXT', size: 52_428_801 }, { message: 'Text file too large (>50MB): plain text opens up to 50MB. Try a smaller file.' }],
    [{ name: 'big.pdf', size: 52_428_801 }, { fileType: 'pdf' }],
  ];
  for (const [file, expected] of cases) assert.deepEqual(checkOpenableFile(file), expected, file.name);
});

test('every extension of the chooser and the format buttons has a kind', () => {
  const fromButtons = FORMAT_BUTTONS.flatMap(({ exts }) => parseExtensionList(exts));
  const fromInput = parseExtensionList(FILE_INPUT_ACCEPT);
  assert.deepEqual([...fromButtons].sort(), [...fromInput].sort());
  for (const ext of fromInput) assert.ok(getFileType(`f.${ext}`), ext);
  assert.deepEqual(
    FORMAT_BUTTONS.map((b) => b.label),
    ['PDF', 'EPUB', 'MOBI', 'FB2', 'CBZ', 'TXT', 'DOCX', 'HTML', 'MD'],
  );
});

test('parseExtensionList trims items, drops the leading dot and empty items', () => {
  const cases = [
    ['.mobi,.azw,.azw3', ['mobi', 'azw', 'azw3']],
    [' .pdf , ,epub,', ['pdf', 'epub']],
    ['', []],
    [undefined, []],
  ];
  for (const [input, expected] of cases) assert.deepEqual(parseExtensionList(input), expected, String(input));
});
