// Reading one entry of a book archive no further than its central directory says it unpacks to.
// The directory is checked before an archive is opened (zip-directory.js), but the deflated data
// itself may inflate to far more than its header admits; inflating such an entry whole would take
// the page's memory. Each entry is inflated in pieces and refused as soon as it passes its size.

import { readZipDirectory, MAX_ENTRY_BYTES } from './zip-directory.js';

/** An entry that inflates past the size its archive declares for it. */
export class EntrySizeError extends Error {
  constructor(name) {
    super(`${name} unpacks to more than its archive declares`);
    this.name = 'EntrySizeError';
    this.entryName = name;
  }
}

/** Entry name → declared unpacked size, from the central directory (empty for a damaged one). */
export function declaredSizes(bytes) {
  try {
    return new Map(readZipDirectory(bytes).map((entry) => [entry.name, entry.uncompressedSize]));
  } catch {
    return new Map();
  }
}

/** The bound for one entry: its declared size, never above the archive-wide entry bound. */
export function entryLimit(sizes, name, ceiling = MAX_ENTRY_BYTES) {
  const declared = sizes?.get(name);
  return Number.isFinite(declared) ? Math.min(declared, ceiling) : ceiling;
}

function joinChunks(chunks, total) {
  const out = new Uint8Array(total);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return out;
}

/**
 * The bytes of a JSZip entry, inflated in pieces; rejects with an EntrySizeError as soon as they
 * pass `limit`, so that no more than that is ever held.
 */
export function readBoundedEntry(entry, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let total = 0;
    let settled = false;
    const stream = entry.internalStream('uint8array');
    stream
      .on('data', (chunk) => {
        if (settled) return;
        total += chunk.length;
        if (total > limit) {
          settled = true;
          stream.pause();
          chunks.length = 0;
          reject(new EntrySizeError(entry.name));
          return;
        }
        chunks.push(chunk);
      })
      .on('error', (err) => {
        if (settled) return;
        settled = true;
        reject(err);
      })
      .on('end', () => {
        if (settled) return;
        settled = true;
        resolve(joinChunks(chunks, total));
      })
      .resume();
  });
}
