// Title rules for the open book and its chapters. The file-name rule lives with the shell's text
// helpers (it is shared far beyond document opening); these build on the same steps.

import { cleanFileName } from '../shell/text.js';

const SECTION_FILE_SUFFIX = /\.x?html?$/i;
// Digits that start a word at the end of the title: the "012" of "chapter 012", but not the
// "01" of "ch01", where the number is part of the name.
const TRAILING_NUMBER_WORD = /(?<![A-Za-z0-9_])[0-9]+$/;

/** A display title from a section or file id: "chapter_012.xhtml" gives "Chapter". */
export function cleanChapterTitle(raw) {
  if (raw === null || raw === undefined || raw === '') return '';
  return String(raw)
    .replace(SECTION_FILE_SUFFIX, '')
    .replace(/[-_]+/g, ' ')
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2')
    .replace(/\s+$/, '')
    .replace(TRAILING_NUMBER_WORD, '')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[A-Za-z0-9_]+/g, (word) => word.charAt(0).toUpperCase() + word.slice(1));
}

/** The title `setBookTitle` shows: the given one, or the cleaned file name when it is empty. */
export function resolveBookTitle(title, fileName) {
  const text = title === null || title === undefined ? '' : String(title);
  return text !== '' ? text : cleanFileName(fileName ?? '');
}

const MIN_METADATA_TITLE_LENGTH = 3;

/**
 * A PDF's metadata title as the book title, or null when it is too short to trust: producers
 * often leave one or two stray characters there ("AB", "-"), which would read worse than the
 * cleaned file name.
 */
export function pdfMetadataTitle(raw) {
  if (typeof raw !== 'string') return null;
  const trimmed = raw.trim();
  return Array.from(trimmed).length >= MIN_METADATA_TITLE_LENGTH ? trimmed : null;
}
