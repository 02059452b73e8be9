// Small text helpers shared by every subsystem: error text fit to show, markup escaping and the
// display title made from a file name.

const ERROR_TEXT_LIMIT = 120;

// A path-like run starts with a drive letter ("C:\", "d:/") or one of the usual home and temporary
// roots, and runs to the next white space, comma or closing parenthesis. The drive letter must
// stand alone, so the scheme of an address ("https://…") is not taken for a drive.
const PATH_RUN = /(?:(?<![A-Za-z0-9])[A-Za-z]:[/\\]|\/home\/|\/Users\/|\/var\/|\/tmp\/)[^\s,)]*/g;

function messageText(msg) {
  if (msg === null || msg === undefined) return '';
  if (typeof msg === 'object' && typeof msg.message === 'string') return msg.message;
  return String(msg);
}

/**
 * Turns an error message into text for a notice or status line: local paths become "[path]",
 * the text is cut to 120 characters, and an empty message reads "unknown error".
 */
export function sanitizeErrMsg(msg) {
  const text = messageText(msg);
  if (!text) return 'unknown error';
  const withoutPaths = text.replace(PATH_RUN, '[path]');
  // Cut by code points so that a character outside the basic plane is never split in half.
  return Array.from(withoutPaths).slice(0, ERROR_TEXT_LIMIT).join('');
}

const MARKUP_ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Text safe inside markup and quoted attributes; a false value (null, '', 0) gives ''. */
export function escHtml(value) {
  if (!value) return '';
  return String(value).replace(/[&<>"']/g, (ch) => MARKUP_ENTITIES[ch]);
}

/** A display title from a file name: "my_book-title.pdf" gives "My Book Title". */
export function cleanFileName(name) {
  if (typeof name !== 'string') return '';
  return name
    .replace(/\.[^.]+$/, '')
    .replace(/[-_]+/g, ' ')
    .replace(/([a-z])([A-Z])/g, '$1 $2')
    .replace(/([A-Z]+)([A-Z][a-z])/g, '$1 $2')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/[A-Za-z0-9_]+/g, (word) => word.charAt(0).toUpperCase() + word.slice(1));
}
