// The stored text of a library book, as kept for the library-wide search. The subject suggestions
// read it only through this function, so where the texts live can change here alone.

import { fullTextCopies } from '../search/full-text-copies.js';

/** The first `limit` characters of the book's stored text, or '' when there is none or it cannot be read. */
export async function readStoredBookText(bookId, limit = 40000) {
  if (bookId === undefined || bookId === null || bookId === '') return '';
  try {
    const text = await fullTextCopies.readPrefix(bookId, limit);
    return typeof text === 'string' ? text.slice(0, limit) : '';
  } catch {
    return '';
  }
}
