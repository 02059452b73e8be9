// The text encoding of a markup file (HTML, XML, FictionBook, Markdown): a byte-order mark first,
// then what the file declares near its start (an XML declaration's encoding, a meta charset),
// then UTF-8 when the bytes are valid UTF-8, else windows-1252.

import { decodeWindows1252 } from './text-decoding.js';

const SNIFF_BYTES = 1024;
const XML_DECLARATION = /^\s*<\?xml[^>]*?\bencoding\s*=\s*["']([\w.:-]+)["']/i;
const META_CHARSET = /<meta\b[^>]*?\bcharset\s*=\s*["']?\s*([\w.:-]+)/i;

function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  return Uint8Array.from(input ?? []);
}

/** The label TextDecoder knows it by, or null for one it does not support. */
function supportedLabel(label) {
  try {
    return new TextDecoder(label).encoding;
  } catch {
    return null;
  }
}

/**
 * The encoding of the bytes: 'utf-8', 'utf-16le', 'utf-16be', a declared one ('windows-1251',
 * 'koi8-r', …), or 'windows-1252' for undeclared bytes that are not valid UTF-8.
 */
export function detectMarkupEncoding(input, { declarations = 'both' } = {}) {
  const bytes = asBytes(input);
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return 'utf-16le';
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return 'utf-16be';
  const head = decodeWindows1252(bytes.subarray(0, SNIFF_BYTES));
  const declared = XML_DECLARATION.exec(head)?.[1] ?? (declarations === 'both' ? META_CHARSET.exec(head)?.[1] : undefined);
  const label = declared ? supportedLabel(declared) : null;
  // A UTF-16 label in an ASCII-readable declaration is a mislabelled file: the bytes say otherwise.
  if (label && !label.startsWith('utf-16')) return label;
  try {
    new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    return 'utf-8';
  } catch {
    return 'windows-1252';
  }
}

/** The file's text in its own encoding; a leading byte-order mark is dropped. */
export function decodeMarkupBytes(input, options) {
  const bytes = asBytes(input);
  const encoding = detectMarkupEncoding(bytes, options);
  if (encoding === 'windows-1252') return decodeWindows1252(bytes);
  return new TextDecoder(encoding).decode(bytes);
}
