// Turns the bytes of a plain-text book into a string. Books arrive in whatever encoding their
// maker used: most are UTF-8 (often with a byte-order mark), some are UTF-16 with a mark, and
// older ones are Latin-1/windows-1252, which must not come out full of replacement characters.

const UTF8_BOM = [0xef, 0xbb, 0xbf];
const UTF16LE_BOM = [0xff, 0xfe];
const UTF16BE_BOM = [0xfe, 0xff];

function toBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (Array.isArray(input)) return Uint8Array.from(input);
  throw new TypeError('text bytes must be an ArrayBuffer, a typed array or an array of bytes');
}

function startsWith(bytes, signature) {
  return bytes.length >= signature.length && signature.every((b, i) => bytes[i] === b);
}

/** The encoding a byte-order mark names, or null when the bytes start with none. */
function markedEncoding(bytes) {
  if (startsWith(bytes, UTF8_BOM)) return 'utf-8';
  if (startsWith(bytes, UTF16LE_BOM)) return 'utf-16le';
  if (startsWith(bytes, UTF16BE_BOM)) return 'utf-16be';
  return null;
}

/** The text of valid UTF-8 bytes, or null when they are not valid UTF-8. */
function strictUtf8(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}

/**
 * The encoding a byte string is in: a byte-order mark decides when there is one; otherwise
 * UTF-8 when the bytes are valid UTF-8, else windows-1252.
 */
export function detectTextEncoding(input) {
  const bytes = toBytes(input);
  return markedEncoding(bytes) ?? (strictUtf8(bytes) === null ? 'windows-1252' : 'utf-8');
}

// windows-1252 differs from Latin-1 only in 0x80..0x9F, where it has typographic marks. The
// table is our own because some TextDecoder builds treat the label as plain Latin-1; the five
// bytes the code page leaves unassigned keep their C1 code points, as browsers do.
const CP1252_HIGH = [
  0x20ac, 0x81, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8d, 0x017d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d, 0x017e, 0x0178,
];
const DECODE_CHUNK = 0x8000;

/** windows-1252 to text; every byte has a character, so no replacement marks can appear. */
export function decodeWindows1252(bytes) {
  const parts = [];
  for (let start = 0; start < bytes.length; start += DECODE_CHUNK) {
    const chunk = bytes.subarray(start, start + DECODE_CHUNK);
    const codes = new Uint16Array(chunk.length);
    for (let i = 0; i < chunk.length; i++) {
      const b = chunk[i];
      codes[i] = b >= 0x80 && b <= 0x9f ? CP1252_HIGH[b - 0x80] : b;
    }
    parts.push(String.fromCharCode.apply(null, codes));
  }
  return parts.join('');
}

/**
 * Decodes a text file's bytes. The byte-order mark, when present, is dropped. A file that
 * carries a mark is taken at its word: stray bad bytes in it become replacement characters
 * rather than switching the whole book to another encoding.
 */
export function decodeTextBytes(input) {
  const bytes = toBytes(input);
  const marked = markedEncoding(bytes);
  // TextDecoder drops a leading mark of its own encoding (ignoreBOM is false by default).
  if (marked) return new TextDecoder(marked).decode(bytes);
  // Unmarked bytes are decoded once: the strict decoding that tells valid UTF-8 is the text.
  return strictUtf8(bytes) ?? decodeWindows1252(bytes);
}
