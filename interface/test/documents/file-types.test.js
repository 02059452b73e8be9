import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { installPage, removePage } from '../shell/support/page.js';
import {
  BOOK_EXTENSIONS,
  OPENABLE_EXTENSIONS,
  BOOK_KINDS,
  extensionsOfKind,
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

test('every list of extensions comes from the one list of books and the reader\'s own files', () => {
  assert.deepEqual(OPENABLE_EXTENSIONS, [...BOOK_EXTENSIONS, 'tvb', 'tavro']);
  assert.equal(FILE_INPUT_ACCEPT, BOOK_EXTENSIONS.map((ext) => `.${ext}`).join(','));
  for (const ext of OPENABLE_EXTENSIONS) assert.ok(getFileType(`f.${ext}`), ext);
  assert.deepEqual([...BOOK_KINDS].sort(), [...new Set(BOOK_EXTENSIONS.map((ext) => getFileType(`f.${ext}`)))].sort());
  assert.deepEqual(BOOK_KINDS.flatMap(extensionsOfKind).sort(), [...BOOK_EXTENSIONS].sort());
});

test('the page\'s file input and format buttons, and the host\'s command line, name what the list names', () => {
  const { document } = installPage({ markup: true });
  try {
    assert.equal(document.getElementById('file-input').getAttribute('accept'), FILE_INPUT_ACCEPT);
    const asSet = (exts) => parseExtensionList(exts).sort();
    const shown = [...document.querySelectorAll('.format-btn')].map((button) => ({
      label: button.textContent.trim(),
      exts: asSet(/openFileOfType\('([^']*)'\)/.exec(button.getAttribute('onclick'))[1]),
    }));
    assert.deepEqual(shown, FORMAT_BUTTONS.map(({ label, exts }) => ({ label, exts: asSet(exts) })));
  } finally {
    removePage();
  }
  // The host scans its command line before the page exists, so it keeps a list of its own.
  const header = readFileSync(new URL('../../../native/src/lib/core/launch_file.hpp', import.meta.url), 'utf8');
  const list = /open_with_extensions\[\]\s*=\s*\{([^}]*)\}/.exec(header)[1];
  assert.deepEqual([...list.matchAll(/"([^"]*)"/g)].map((m) => m[1]).sort(), [...OPENABLE_EXTENSIONS].sort());
});
