// The MOBI/AZW/AZW3 container: a PalmDB file whose record 0 holds the PalmDOC and MOBI headers
// and whose next records hold the book's text, each compressed on its own. This reads the record
// table, refuses what cannot be shown (DRM, Huffman compression, a damaged table) and joins the
// text records, with their trailing entries removed, into one byte string in the book's encoding.

import { decompressPalmDoc } from './palmdoc.js';
import { decodeWindows1252 } from '../text/text-decoding.js';

const PALMDB_HEADER_SIZE = 78;
const RECORD_ENTRY_SIZE = 8;
const PALMDOC_HEADER_SIZE = 16;
const MOBI_MAGIC = 0x4d4f4249; // "MOBI"
const EXTRA_FLAGS_AT = 0xf2; // from the start of record 0
const EXTRA_FLAGS_MIN_HEADER = 0xe4;
const FULL_NAME_OFFSET_AT = 0x54;

export const COMPRESSION_NONE = 1;
export const COMPRESSION_PALMDOC = 2;
export const COMPRESSION_HUFF_CDIC = 17480;
export const ENCODING_CP1252 = 1252;
export const ENCODING_UTF8 = 65001;

/** Why a MOBI file cannot be read; shown after "MOBI error: ". */
export class MobiError extends Error {
  constructor(message) {
    super(message);
    this.name = 'MobiError';
  }
}

function asBytes(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  return Uint8Array.from(input ?? []);
}

/** Record i runs from its offset to the next record's (the last one to the end of the file). */
function recordTable(bytes, dv) {
  if (bytes.length < PALMDB_HEADER_SIZE) throw new MobiError('the file is too short to be a MOBI book');
  const count = dv.getUint16(76);
  if (count === 0) throw new MobiError('the book has no records');
  if (PALMDB_HEADER_SIZE + count * RECORD_ENTRY_SIZE > bytes.length) {
    throw new MobiError('the file is truncated (its record table is incomplete)');
  }
  const offsets = [];
  for (let i = 0; i < count; i += 1) offsets.push(dv.getUint32(PALMDB_HEADER_SIZE + i * RECORD_ENTRY_SIZE));
  const records = [];
  for (let i = 0; i < count; i += 1) {
    const start = offsets[i];
    const end = i + 1 < count ? offsets[i + 1] : bytes.length;
    if (start > bytes.length || end > bytes.length) throw new MobiError('the file is truncated (a record lies past its end)');
    if (end < start) throw new MobiError('the record table is damaged');
    records.push([start, end]);
  }
  return records;
}

// Trailing entries sit at the end of every text record; their sizes are written backwards, the
// last byte first, seven bits a byte, until a byte with its high bit set.
function trailingEntrySize(bytes, end) {
  let result = 0;
  let shift = 0;
  let at = end;
  while (at > 0) {
    const v = bytes[at - 1];
    at -= 1;
    result |= (v & 0x7f) << shift;
    shift += 7;
    if (v & 0x80 || shift >= 28) break;
  }
  return result;
}

/** The record's length once the trailing entries that `flags` announce are cut off. */
export function textRecordLength(record, flags) {
  let end = record.length;
  for (let bits = flags >> 1; bits && end > 0; bits >>= 1) {
    if (bits & 1) end -= Math.min(end, trailingEntrySize(record, end));
  }
  // Bit 0: the bytes of a multibyte character continued in the next record, counted in the low
  // two bits of the last byte left.
  if (flags & 1 && end > 0) end -= Math.min(end, (record[end - 1] & 3) + 1);
  return Math.max(0, end);
}

/**
 * What the headers say: { compression, textLength, textRecords, encryption, encoding, extraFlags,
 * title, version, isMobi }. Throws a MobiError for a file that is too short or damaged.
 */
export function readMobiHeader(input) {
  const bytes = asBytes(input);
  const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const records = recordTable(bytes, dv);
  const [r0, r0End] = records[0];
  if (r0End - r0 < PALMDOC_HEADER_SIZE) throw new MobiError('the file is truncated (its first record is incomplete)');
  const header = {
    records,
    compression: dv.getUint16(r0),
    textLength: dv.getUint32(r0 + 4),
    textRecords: dv.getUint16(r0 + 8),
    encryption: dv.getUint16(r0 + 12),
    encoding: ENCODING_CP1252,
    extraFlags: 0,
    version: 0,
    isMobi: false,
    title: '',
  };
  if (r0End - r0 >= 0x24 && dv.getUint32(r0 + 16) === MOBI_MAGIC) {
    const length = dv.getUint32(r0 + 20);
    header.isMobi = true;
    header.encoding = dv.getUint32(r0 + 28);
    if (r0End - r0 >= 0x28) header.version = dv.getUint32(r0 + 36);
    if (length >= EXTRA_FLAGS_MIN_HEADER && r0End - r0 >= EXTRA_FLAGS_AT + 2) header.extraFlags = dv.getUint16(r0 + EXTRA_FLAGS_AT);
    if (r0End - r0 >= FULL_NAME_OFFSET_AT + 8) {
      const at = dv.getUint32(r0 + FULL_NAME_OFFSET_AT);
      const size = dv.getUint32(r0 + FULL_NAME_OFFSET_AT + 4);
      if (size > 0 && size < 1024 && r0 + at + size <= r0End) {
        header.title = decodeMobiText(bytes.subarray(r0 + at, r0 + at + size), header.encoding).trim();
      }
    }
  }
  if (!header.title) {
    // The PalmDB name: up to 32 bytes, NUL-terminated.
    const name = bytes.subarray(0, 32);
    const nul = name.indexOf(0);
    header.title = decodeWindows1252(name.subarray(0, nul < 0 ? 32 : nul)).replace(/_/g, ' ').trim();
  }
  return header;
}

/** The refusal for a header the reader cannot show, or null. */
export function mobiHeaderProblem(header) {
  if (header.encryption !== 0) return 'DRM-protected books cannot be opened';
  if (header.compression === COMPRESSION_HUFF_CDIC) return 'unsupported compression (HUFF/CDIC)';
  if (header.compression !== COMPRESSION_NONE && header.compression !== COMPRESSION_PALMDOC) {
    return `unsupported compression (${header.compression})`;
  }
  if (header.textRecords === 0) return 'the book has no text records';
  if (header.textRecords >= header.records.length) return 'the file is truncated (text records are missing)';
  return null;
}

/** Text in the book's encoding: UTF-8 (65001), else windows-1252. */
export function decodeMobiText(bytes, encoding) {
  if (encoding === ENCODING_UTF8) return new TextDecoder('utf-8').decode(bytes);
  return decodeWindows1252(bytes);
}

/**
 * The book's text as one string (markup included, as stored), with its header. Throws a
 * MobiError for what cannot be shown.
 */
export function readMobiText(input) {
  const bytes = asBytes(input);
  const header = readMobiHeader(bytes);
  const problem = mobiHeaderProblem(header);
  if (problem) throw new MobiError(problem);
  const parts = [];
  let total = 0;
  for (let i = 1; i <= header.textRecords; i += 1) {
    const [start, end] = header.records[i];
    const record = bytes.subarray(start, end);
    const body = record.subarray(0, textRecordLength(record, header.extraFlags));
    const text = header.compression === COMPRESSION_PALMDOC ? decompressPalmDoc(body) : body;
    parts.push(text);
    total += text.length;
  }
  const joined = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    joined.set(part, at);
    at += part.length;
  }
  // The header's text length is authoritative when it is plausible: the rest is padding.
  const length = header.textLength > 0 && header.textLength <= total ? header.textLength : total;
  return { header, text: decodeMobiText(joined.subarray(0, length), header.encoding) };
}
