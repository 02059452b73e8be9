// The text encoding of a markup file (HTML, XML, FictionBook, Markdown): a byte-order mark first,
// then the zero bytes around an unmarked "<" that only UTF-16 and UTF-32 put there, then what the
// file declares near its start (an XML declaration's encoding, a meta charset), then UTF-8 when
// the bytes are valid UTF-8, else windows-1252. An XML parser reads the file the same way, so the
// text decoded here is the text it would see.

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

const startsWith = (bytes, signature) => bytes.length >= signature.length && signature.every((b, i) => bytes[i] === b);

// The byte-order marks of the wide encodings, UTF-32 before UTF-16 (FF FE begins both little-endian
// marks), then the unmarked first "<" of each (the start of an XML declaration or of the root).
const WIDE_SIGNATURES = [
  ['utf-32le', [0xff, 0xfe, 0x00, 0x00]],
  ['utf-32be', [0x00, 0x00, 0xfe, 0xff]],
  ['utf-16le', [0xff, 0xfe]],
  ['utf-16be', [0xfe, 0xff]],
  ['utf-32le', [0x3c, 0x00, 0x00, 0x00]],
  ['utf-32be', [0x00, 0x00, 0x00, 0x3c]],
  ['utf-16le', [0x3c, 0x00]],
  ['utf-16be', [0x00, 0x3c]],
];

/** 'utf-16le', 'utf-16be', 'utf-32le' or 'utf-32be' when the bytes begin as one of them, else null. */
function wideEncoding(bytes) {
  return WIDE_SIGNATURES.find(([, signature]) => startsWith(bytes, signature))?.[0] ?? null;
}

// TextDecoder knows no UTF-32: four bytes a code point, a leading mark dropped, anything outside
// Unicode (or a lone surrogate) a replacement character, a cut-off last unit one too.
function decodeUtf32(bytes, littleEndian) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const parts = [];
  let codes = [];
  for (let at = 0; at + 4 <= bytes.length; at += 4) {
    const code = view.getUint32(at, littleEndian);
    if (at === 0 && code === 0xfeff) continue;
    codes.push(code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? 0xfffd : code);
    if (codes.length === 0x2000) {
      parts.push(String.fromCodePoint(...codes));
      codes = [];
    }
  }
  if (bytes.length % 4) codes.push(0xfffd);
  parts.push(String.fromCodePoint(...codes));
  return parts.join('');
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
 * The encoding of the bytes: 'utf-8', 'utf-16le', 'utf-16be', 'utf-32le', 'utf-32be', a declared one ('windows-1251',
 * 'koi8-r', …), or 'windows-1252' for undeclared bytes that are not valid UTF-8.
 */
export function detectMarkupEncoding(input, { declarations = 'both' } = {}) {
  const bytes = asBytes(input);
  const wide = wideEncoding(bytes);
  if (wide) return wide;
  if (bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf) return 'utf-8';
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
  if (encoding.startsWith('utf-32')) return decodeUtf32(bytes, encoding === 'utf-32le');
  return new TextDecoder(encoding).decode(bytes);
}
