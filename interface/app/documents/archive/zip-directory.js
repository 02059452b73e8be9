// A look at a ZIP archive's central directory before anything is inflated. EPUB, CBZ and DOCX
// books are archives from outside: an entry that declares a huge unpacked size (a "ZIP bomb", or
// just a broken book) would make the page inflate it whole and stop answering. The directory also
// tells a truncated archive (no end record) and an encrypted one apart from a readable one.

/** Bounds on what an archive may unpack to; real books stay far below them. */
export const MAX_ENTRY_BYTES = 128 * 1024 * 1024;
export const MAX_TOTAL_BYTES = 1024 * 1024 * 1024;

const END_SIGNATURE = 0x06054b50;
const ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
const ZIP64_END_SIGNATURE = 0x06064b50;
const ENTRY_SIGNATURE = 0x02014b50;
const END_RECORD_SIZE = 22;
const MAX_COMMENT = 0xffff;
const ENTRY_HEADER_SIZE = 46;
const ZIP64_EXTRA_ID = 0x0001;
const FLAG_ENCRYPTED = 0x0001;
const U32_MAX = 0xffffffff;
const U16_MAX = 0xffff;

/** Why an archive cannot be read; the message is shown after the format's own prefix. */
export class ArchiveError extends Error {
  constructor(message) {
    super(message);
    this.name = 'ArchiveError';
  }
}

function view(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return { u8, dv: new DataView(u8.buffer, u8.byteOffset, u8.byteLength) };
}

function findEndRecord(dv) {
  const last = dv.byteLength - END_RECORD_SIZE;
  const first = Math.max(0, last - MAX_COMMENT);
  for (let at = last; at >= first; at -= 1) {
    if (dv.getUint32(at, true) === END_SIGNATURE) return at;
  }
  return -1;
}

function u64(dv, at) {
  // Offsets and sizes beyond 2^53 cannot be real here; Number keeps them comparable.
  return dv.getUint32(at, true) + dv.getUint32(at + 4, true) * 2 ** 32;
}

function directoryBounds(dv, endAt) {
  let count = dv.getUint16(endAt + 10, true);
  let size = dv.getUint32(endAt + 12, true);
  let offset = dv.getUint32(endAt + 16, true);
  const locatorAt = endAt - 20;
  if ((count === U16_MAX || size === U32_MAX || offset === U32_MAX) && locatorAt >= 0
      && dv.getUint32(locatorAt, true) === ZIP64_LOCATOR_SIGNATURE) {
    const zip64At = u64(dv, locatorAt + 8);
    if (zip64At + 56 > dv.byteLength || dv.getUint32(zip64At, true) !== ZIP64_END_SIGNATURE) {
      throw new ArchiveError('bad ZIP64 end record');
    }
    count = u64(dv, zip64At + 32);
    size = u64(dv, zip64At + 40);
    offset = u64(dv, zip64At + 48);
  }
  if (offset + size > dv.byteLength) throw new ArchiveError('the directory lies past the end of the file');
  return { count, offset, end: offset + size };
}

// Sizes that do not fit 32 bits are in the ZIP64 extra field, in a fixed order.
function zip64Sizes(dv, extraAt, extraEnd, uncompressed, compressed) {
  let at = extraAt;
  while (at + 4 <= extraEnd) {
    const id = dv.getUint16(at, true);
    const length = dv.getUint16(at + 2, true);
    if (id === ZIP64_EXTRA_ID) {
      let field = at + 4;
      const end = Math.min(field + length, extraEnd);
      if (uncompressed === U32_MAX && field + 8 <= end) {
        uncompressed = u64(dv, field);
        field += 8;
      }
      if (compressed === U32_MAX && field + 8 <= end) compressed = u64(dv, field);
      break;
    }
    at += 4 + length;
  }
  return { uncompressed, compressed };
}

const nameDecoder = new TextDecoder('utf-8');

/**
 * The entries of the central directory: {name, dir, encrypted, compressedSize, uncompressedSize}.
 * Throws an ArchiveError for bytes that are not a complete ZIP archive.
 */
export function readZipDirectory(bytes) {
  const { u8, dv } = view(bytes);
  if (u8.byteLength < END_RECORD_SIZE) throw new ArchiveError('file too short');
  const endAt = findEndRecord(dv);
  if (endAt < 0) throw new ArchiveError('no end of central directory — the file may be truncated');
  const { count, offset, end } = directoryBounds(dv, endAt);
  const entries = [];
  let at = offset;
  for (let i = 0; i < count; i += 1) {
    if (at + ENTRY_HEADER_SIZE > end || dv.getUint32(at, true) !== ENTRY_SIGNATURE) {
      throw new ArchiveError('bad central directory');
    }
    const flags = dv.getUint16(at + 8, true);
    const nameLength = dv.getUint16(at + 28, true);
    const extraLength = dv.getUint16(at + 30, true);
    const commentLength = dv.getUint16(at + 32, true);
    const nameAt = at + ENTRY_HEADER_SIZE;
    const extraAt = nameAt + nameLength;
    const next = extraAt + extraLength + commentLength;
    if (next > end) throw new ArchiveError('bad central directory');
    const name = nameDecoder.decode(u8.subarray(nameAt, extraAt));
    const sizes = zip64Sizes(dv, extraAt, extraAt + extraLength, dv.getUint32(at + 24, true), dv.getUint32(at + 20, true));
    entries.push({
      name,
      dir: name.endsWith('/'),
      encrypted: (flags & FLAG_ENCRYPTED) !== 0,
      compressedSize: sizes.compressed,
      uncompressedSize: sizes.uncompressed,
    });
    at = next;
  }
  return entries;
}

/**
 * Null for an archive that may be opened, else why not: unreadable ("not a readable <kind>
 * archive (…)"), encrypted, or unpacking past the bounds (one entry above `entryLimit`, or all
 * together above `totalLimit`).
 */
export function archiveProblem(bytes, { kind = 'ZIP', entryLimit = MAX_ENTRY_BYTES, totalLimit = MAX_TOTAL_BYTES } = {}) {
  let entries;
  try {
    entries = readZipDirectory(bytes);
  } catch (err) {
    const detail = err instanceof ArchiveError ? err.message : 'damaged ZIP';
    return `not a readable ${kind} archive (${detail})`;
  }
  if (entries.some((e) => e.encrypted)) return 'the archive is encrypted (password-protected ZIP)';
  let total = 0;
  for (const entry of entries) {
    if (entry.uncompressedSize > entryLimit) {
      return `an entry unpacks to more than ${formatMiB(entryLimit)} (${entry.name || 'unnamed'})`;
    }
    total += entry.uncompressedSize;
  }
  if (total > totalLimit) return `the archive unpacks to more than ${formatMiB(totalLimit)}`;
  return null;
}

function formatMiB(bytes) {
  const mib = bytes / (1024 * 1024);
  return mib >= 1024 && mib % 1024 === 0 ? `${mib / 1024} GiB` : `${mib} MiB`;
}
