// The stored text of a library book, as kept for the library-wide search. The subject suggestions
// read it only through this function, so where the texts live can change here alone.

import { readSetting } from '../shell/storage.js';
import { FULL_TEXT_KEY_PREFIX } from '../shell/status.js';

/** The book's stored text, or '' when there is none or it cannot be read. */
export async function readStoredBookText(bookId) {
  if (bookId === undefined || bookId === null || bookId === '') return '';
  const text = readSetting(`${FULL_TEXT_KEY_PREFIX}${bookId}`);
  return typeof text === 'string' ? text : '';
}
