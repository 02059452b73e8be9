// Which files the reader accepts: the document kind from the file name, the size limit, and the
// extension lists of the file chooser and the drop zone's format buttons.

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

// A Map, not an object literal, so that names such as "x.constructor" find no inherited entry.
const TYPE_BY_EXTENSION = new Map([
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
  ['tvb', 'tvb'],
  ['tavro', 'tavro'],
]);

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

/** The `accept` list of the hidden file input. */
export const FILE_INPUT_ACCEPT = '.pdf,.epub,.txt,.doc,.docx,.mobi,.azw,.azw3,.fb2,.cbz,.html,.htm,.md';

/** The drop zone's format buttons, in the order shown, with the extensions each one offers. */
export const FORMAT_BUTTONS = Object.freeze([
  { label: 'PDF', exts: '.pdf' },
  { label: 'EPUB', exts: '.epub' },
  { label: 'MOBI', exts: '.mobi,.azw,.azw3' },
  { label: 'FB2', exts: '.fb2' },
  { label: 'CBZ', exts: '.cbz' },
  { label: 'TXT', exts: '.txt' },
  { label: 'DOCX', exts: '.doc,.docx' },
  { label: 'HTML', exts: '.html,.htm' },
  { label: 'MD', exts: '.md' },
]);

/** A comma list such as " .mobi, .azw,," as the dialog filter wants it: ["mobi", "azw"]. */
export function parseExtensionList(exts) {
  return String(exts ?? '')
    .split(',')
    .map((item) => item.trim().replace(/^\./, ''))
    .filter((item) => item.length > 0);
}
