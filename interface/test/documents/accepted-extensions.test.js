import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { installPage, removePage } from '../shell/support/page.js';
import { getFileType, parseExtensionList } from '../../app/documents/file-types.js';
import { openPicker } from '../../app/documents/open-ui.js';
import { createTavroFiles } from '../../app/library/storage.js';
import { pickBookFile } from '../../app/library/reopen.js';
import { cleanBookEntry } from '../../app/backup/entries.js';

// Every place that names the files the reader takes, and exactly what each one takes. The books
// (in the order the dialogs offer them), then the reader's own files: bundles and backups.
const BOOKS = ['pdf', 'epub', 'txt', 'doc', 'docx', 'mobi', 'azw', 'azw3', 'fb2', 'cbz', 'html', 'htm', 'md'];
const BOOKS_AND_OWN_FILES = [...BOOKS, 'tvb', 'tavro'];
const KINDS = ['pdf', 'epub', 'txt', 'docx', 'mobi', 'fb2', 'cbz', 'html', 'md'];

// Names the reader refuses, among them near misses of the accepted ones.
const REFUSED = ['zip', 'rtf', 'xhtml', 'xml', 'djvu', 'cbr', 'cb7', 'odt', 'prc', 'kfx', 'json', 'png', 'docm', 'markdown', 'text', 'epub3', 'pd', 'constructor', '__proto__', 'toString'];
const CANDIDATES = [...BOOKS_AND_OWN_FILES, ...KINDS, ...REFUSED];

const sorted = (list) => [...new Set(list)].sort();

function capturingBridge() {
  const calls = [];
  return {
    calls,
    async openDialog(options) {
      calls.push(options);
      return null;
    },
    async readFile() {
      throw new Error('nothing is read');
    },
  };
}

afterEach(() => {
  delete globalThis.TavroNative;
  removePage();
});

test('the open checks, and with them every drop, take the books and the reader\'s own files, in any case', () => {
  const accepted = CANDIDATES.filter((ext) => getFileType(`book.${ext}`) !== null);
  assert.deepEqual(sorted(accepted), sorted(BOOKS_AND_OWN_FILES));
  for (const ext of BOOKS_AND_OWN_FILES) assert.ok(getFileType(`BOOK.${ext.toUpperCase()}`), ext);
});

test('the default filters of the open dialogs offer the books and the reader\'s own files, in order', async () => {
  installPage();
  const native = capturingBridge();
  window.TavroNative = native;
  assert.equal(await openPicker(), null);
  const library = capturingBridge();
  assert.equal(await createTavroFiles(() => library).openPicker(), null);
  for (const [place, calls] of [
    ['the reader\'s Open', native.calls],
    ['the library\'s picker', library.calls],
  ]) {
    assert.deepEqual(calls.map((options) => options.filters), [[{ name: 'Books', extensions: BOOKS_AND_OWN_FILES }]], place);
  }
});

test('the library\'s reopen of a book kept by location asks for books only, with or without the page\'s file input', async () => {
  for (const markup of [true, false]) {
    installPage({ markup });
    const bridge = capturingBridge();
    globalThis.TavroNative = bridge;
    assert.equal(await pickBookFile(), null);
    assert.deepEqual(bridge.calls.map((options) => options.filters), [[{ name: 'Books', extensions: BOOKS }]], `markup ${markup}`);
    removePage();
  }
});

test('the page\'s file input takes the books, and each format button of the drop zone the books of its kind', () => {
  const { document } = installPage({ markup: true });
  assert.deepEqual(parseExtensionList(document.getElementById('file-input').getAttribute('accept')), BOOKS);
  const buttons = [...document.querySelectorAll('.format-btn')].map((button) => {
    const exts = /openFileOfType\('([^']*)'\)/.exec(button.getAttribute('onclick'))[1];
    return [button.textContent.trim(), sorted(parseExtensionList(exts))];
  });
  assert.deepEqual(buttons, [
    ['PDF', ['pdf']],
    ['EPUB', ['epub']],
    ['MOBI', ['azw', 'azw3', 'mobi']],
    ['FB2', ['fb2']],
    ['CBZ', ['cbz']],
    ['TXT', ['txt']],
    ['DOCX', ['doc', 'docx']],
    ['HTML', ['htm', 'html']],
    ['MD', ['md']],
  ]);
});

test('a backup\'s book entry keeps the kind of any book and no other', () => {
  const kept = CANDIDATES.filter((fileType) => cleanBookEntry({ id: 'b1', fileType }).fields.fileType === fileType);
  assert.deepEqual(sorted(kept), sorted(KINDS));
});

test('the host\'s command line takes the books and the reader\'s own files', () => {
  const header = readFileSync(new URL('../../../native/src/lib/core/launch_file.hpp', import.meta.url), 'utf8');
  const list = /open_with_extensions\[\]\s*=\s*\{([^}]*)\}/.exec(header)[1];
  const extensions = [...list.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
  assert.deepEqual(sorted(extensions), sorted(BOOKS_AND_OWN_FILES));
  assert.equal(extensions.length, BOOKS_AND_OWN_FILES.length);
});
