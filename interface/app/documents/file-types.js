// Which files the reader accepts: the one list of extensions with the document kind of each, the
// kind of a file name, the size limits, and what the file chooser, the file input and the drop
// zone's format buttons offer, all derived from that list.

export const MAX_FILE_MB = 200;
export const MAX_FILE_BYTES = MAX_FILE_MB * 1024 * 1024; // 209,715,200

export const FILE_TOO_LARGE_MESSAGE = `File too large (>${MAX_FILE_MB}MB). Try a smaller file.`;

// Plain text is held several times over while it opens (the text, its pages, its chapters, the
// analysis), so it has a lower limit than the other kinds: up to this size a text opens within a
// gigabyte of memory; far above it the page's process runs out of memory and dies.
export const MAX_TEXT_MB = 50;
export const MAX_TEXT_BYTES = MAX_TEXT_MB * 1024 * 1024; // 52,428,800
export const TEXT_TOO_LARGE_MESSAGE = `Text file too large (>${MAX_TEXT_MB}MB): plain text opens up to ${MAX_TEXT_MB}MB. Try a smaller file.`;
export const UNSUPPORTED_TYPE_MESSAGE = 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.';

// The one list of the books the reader opens: each extension with the document kind it reads as,
// in the order the open dialogs offer them. Every other list of extensions is derived from it.
const BOOK_FILES = Object.freeze([
  ['pdf', 'pdf'],
  ['epub', 'epub'],
  ['txt', 'txt'],
  ['doc', 'docx'],
  ['docx', 'docx'],
  ['mobi', 'mobi'],
  ['azw', 'mobi'],
  ['azw3', 'mobi'],
  ['fb2', 'fb2'],
  ['cbz', 'cbz'],
  ['html', 'html'],
  ['htm', 'html'],
  ['md', 'md'],
]);

// The reader's own files, opened the same ways as a book: a bundle opens the book it carries, a
// backup file goes to the backup import.
const OWN_FILES = Object.freeze([
  ['tvb', 'tvb'],
  ['tavro', 'tavro'],
]);

/** The extensions of the books ("pdf", "doc", "azw3", …), in the order the dialogs offer them. */
export const BOOK_EXTENSIONS = Object.freeze(BOOK_FILES.map(([ext]) => ext));

/** Every extension the reader opens: the books, then bundles and backup files. */
export const OPENABLE_EXTENSIONS = Object.freeze([...BOOK_EXTENSIONS, ...OWN_FILES.map(([ext]) => ext)]);

/** The document kinds a book can be ("pdf", "docx", "mobi", …), each once. */
export const BOOK_KINDS = Object.freeze([...new Set(BOOK_FILES.map(([, kind]) => kind))]);

// A Map, not an object literal, so that names such as "x.constructor" find no inherited entry.
const TYPE_BY_EXTENSION = new Map([...BOOK_FILES, ...OWN_FILES]);

// The extension is the run of ASCII word characters after the last dot, reaching the very end.
const FINAL_EXTENSION = /\.([A-Za-z0-9_]+)$/;

/** The document kind of a file name ("pdf", "docx", …), or null for anything the reader refuses. */
export function getFileType(name) {
  if (typeof name !== 'string') return null;
  const match = FINAL_EXTENSION.exec(name);
  if (!match) return null;
  return TYPE_BY_EXTENSION.get(match[1].toLowerCase()) ?? null;
}

/** A file of exactly the limit is still accepted; one byte more is not. */
export function isFileTooLarge(size) {
  return Number(size) > MAX_FILE_BYTES;
}

/**
 * Whether a read through the host was refused because the file is over the limit: the host reads
 * no file larger than the reader opens, and refuses it in the reader's own words.
 */
export function isTooLargeRefusal(error) {
  return String(error?.message ?? error ?? '') === FILE_TOO_LARGE_MESSAGE;
}

/**
 * What stands for a file the host would not read as too large: its name and path and a size over
 * the limit, no bytes. `loadFile` refuses it with its notice, as it refuses any file over the limit,
 * and the open book stays.
 */
export function tooLargeFile(name, path) {
  return Object.freeze({ name, size: MAX_FILE_BYTES + 1, _nativePath: path });
}

/**
 * The first two checks of an open, which must leave the open book untouched when they fail:
 * { fileType } for an acceptable file, { message } (the notice to show) otherwise.
 */
export function checkOpenableFile(file) {
  if (isFileTooLarge(file?.size)) return { message: FILE_TOO_LARGE_MESSAGE };
  const fileType = getFileType(file?.name);
  if (!fileType) return { message: UNSUPPORTED_TYPE_MESSAGE };
  if (fileType === 'txt' && Number(file?.size) > MAX_TEXT_BYTES) return { message: TEXT_TOO_LARGE_MESSAGE };
  return { fileType };
}

const dotted = (extensions) => extensions.map((ext) => `.${ext}`).join(',');

/** The `accept` list of the hidden file input: the books. */
export const FILE_INPUT_ACCEPT = dotted(BOOK_EXTENSIONS);

/** The extensions of one document kind, in the list's order: "docx" gives ["doc", "docx"]. */
export function extensionsOfKind(kind) {
  return BOOK_FILES.filter(([, of]) => of === kind).map(([ext]) => ext);
}

/** The drop zone's format buttons, in the order shown, with the extensions each one offers. */
export const FORMAT_BUTTONS = Object.freeze(
  [
    ['PDF', 'pdf'],
    ['EPUB', 'epub'],
    ['MOBI', 'mobi'],
    ['FB2', 'fb2'],
    ['CBZ', 'cbz'],
    ['TXT', 'txt'],
    ['DOCX', 'docx'],
    ['HTML', 'html'],
    ['MD', 'md'],
  ].map(([label, kind]) => Object.freeze({ label, exts: dotted(extensionsOfKind(kind)) })),
);

/** A comma list such as " .mobi, .azw,," as the dialog filter wants it: ["mobi", "azw"]. */
export function parseExtensionList(exts) {
  return String(exts ?? '')
    .split(',')
    .map((item) => item.trim().replace(/^\./, ''))
    .filter((item) => item.length > 0);
}
