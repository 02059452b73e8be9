// How a book is recognised: by its name-and-size id, by a fingerprint of its bytes (which survives
// a rename or a move), and by the library id of its record. The annotation key picks the most
// stable of the three that the open book has.

import { state } from '../shell/state.js';

const HEAD_BYTES = 65536;
const TAIL_BYTES = 4096;
const FINGERPRINT_HEX_DIGITS = 16;

/** The name-and-size id: "My Book.pdf" of 1234 bytes gives "my_book_pdf_1234". */
export function bookId(name, size) {
  // Every UTF-16 code unit outside ASCII letters and digits becomes "_", so a character outside the
  // basic plane gives two underscores; this keeps ids identical to those already stored.
  const folded = String(name ?? '')
    .replace(/[^A-Za-z0-9]/g, '_')
    .toLowerCase();
  const count = Number.isFinite(Number(size)) ? Math.trunc(Number(size)) : 0;
  return `${folded}_${count}`;
}

function asBytes(bytes) {
  if (!bytes) return null;
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (Array.isArray(bytes)) return Uint8Array.from(bytes);
  return null;
}

/**
 * The content fingerprint: the first 16 hex digits of SHA-256 over the first 64 KiB followed by
 * the last 4 KiB. Sampling keeps large books cheap; the two parts overlap for short files.
 * Resolves to null for no or empty bytes, and when the digest fails.
 */
export async function computeContentHash(bytes, subtle = globalThis.crypto?.subtle) {
  try {
    const data = asBytes(bytes);
    if (!data || data.length === 0 || !subtle) return null;
    const head = data.subarray(0, Math.min(data.length, HEAD_BYTES));
    const tail = data.subarray(data.length - Math.min(data.length, TAIL_BYTES));
    const sample = new Uint8Array(head.length + tail.length);
    sample.set(head, 0);
    sample.set(tail, head.length);
    const digest = new Uint8Array(await subtle.digest('SHA-256', sample));
    return Array.from(digest, (b) => b.toString(16).padStart(2, '0'))
      .join('')
      .slice(0, FINGERPRINT_HEX_DIGITS);
  } catch {
    return null;
  }
}

function byteLengthOf(value) {
  if (!value) return null;
  const n = value.byteLength ?? value.length;
  return Number.isFinite(n) ? n : null;
}

/** The annotation key of the open book: fingerprint, else library id, else name-and-size id. */
export function getBestBookKey(s = state) {
  if (s._contentHash) return s._contentHash;
  if (s._libId) return s._libId;
  if (!s.fileName) return null;
  const size = s.currentFile?.size ?? byteLengthOf(s.currentAB) ?? 0;
  return bookId(s.fileName, size);
}

/** The tab and session-cache id: library id, else name-and-size id of the open file. */
export function openBookCacheId(s = state) {
  if (s._libId) return s._libId;
  if (!s.fileName) return null;
  return bookId(s.fileName, s.currentFile?.size ?? byteLengthOf(s.currentAB) ?? 0);
}

/** The first record, most recently opened first, whose stored fingerprint equals `hash`. */
export async function findRecordByFingerprint(hash, libGetAll) {
  if (!hash) return null;
  const records = await libGetAll();
  return records.find((record) => record.contentHash === hash) ?? null;
}
