// A WOFF (version 1) font file turned back into the TrueType or OpenType file it wraps, which the
// PDF engine can load (it reads no WOFF itself). WOFF keeps the same tables, each compressed on
// its own with zlib when that made it smaller; the font file is those tables behind a table
// directory. Checksums are copied as WOFF records them; nothing here reads or changes glyphs.

const WOFF_SIGNATURE = 0x774f4646; // "wOFF"
const WOFF_HEADER_BYTES = 44;
const WOFF_ENTRY_BYTES = 20;
const SFNT_HEADER_BYTES = 12;
const SFNT_ENTRY_BYTES = 16;

const padded = (n) => (n + 3) & ~3;

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

/** The font file inside `woff` (a Uint8Array), or null when it is not a whole WOFF 1 file. */
export async function sfntFromWoff(woff) {
  if (!(woff instanceof Uint8Array) || woff.byteLength < WOFF_HEADER_BYTES) return null;
  const view = new DataView(woff.buffer, woff.byteOffset, woff.byteLength);
  if (view.getUint32(0) !== WOFF_SIGNATURE) return null;
  const flavor = view.getUint32(4);
  const count = view.getUint16(12);
  if (WOFF_HEADER_BYTES + count * WOFF_ENTRY_BYTES > woff.byteLength) return null;

  const tables = [];
  for (let i = 0; i < count; i += 1) {
    const at = WOFF_HEADER_BYTES + i * WOFF_ENTRY_BYTES;
    const offset = view.getUint32(at + 4);
    const stored = view.getUint32(at + 8);
    const length = view.getUint32(at + 12);
    if (offset + stored > woff.byteLength || stored > length) return null;
    const raw = woff.subarray(offset, offset + stored);
    const data = stored < length ? await inflate(raw) : raw;
    if (data.byteLength !== length) return null;
    tables.push({ tag: view.getUint32(at), checksum: view.getUint32(at + 16), data });
  }

  let size = SFNT_HEADER_BYTES + count * SFNT_ENTRY_BYTES;
  for (const table of tables) size += padded(table.data.byteLength);
  const font = new Uint8Array(size);
  const out = new DataView(font.buffer);
  // The directory's search fields: the largest power of two not above the table count.
  let power = 1;
  let log2 = 0;
  while (power * 2 <= count) {
    power *= 2;
    log2 += 1;
  }
  out.setUint32(0, flavor);
  out.setUint16(4, count);
  out.setUint16(6, power * 16);
  out.setUint16(8, log2);
  out.setUint16(10, count * 16 - power * 16);
  let offset = SFNT_HEADER_BYTES + count * SFNT_ENTRY_BYTES;
  tables.forEach((table, i) => {
    const at = SFNT_HEADER_BYTES + i * SFNT_ENTRY_BYTES;
    out.setUint32(at, table.tag);
    out.setUint32(at + 4, table.checksum);
    out.setUint32(at + 8, offset);
    out.setUint32(at + 12, table.data.byteLength);
    font.set(table.data, offset);
    offset += padded(table.data.byteLength);
  });
  return font;
}
