// Bundles built here from a small fake book, and ZIP bytes with a rewritten central directory.
import JSZip from 'jszip';

export const BOOK_BYTES = new TextEncoder().encode('It is a truth universally acknowledged. '.repeat(200));

export async function zipOf(entries, options = { compression: 'DEFLATE' }) {
  const zip = new JSZip();
  for (const [name, content] of entries) zip.file(name, content);
  return zip.generateAsync({ type: 'uint8array', ...options });
}

export const manifestOf = (fields = {}) => JSON.stringify({ _tvb: true, version: 1, title: 'Pride', fileName: 'pride.epub', fileType: 'epub', ...fields });

/** Rewrites the declared unpacked size of the central-directory entries that `pick` chooses. */
export function declareSizes(bytes, pick) {
  const out = Uint8Array.from(bytes);
  const dv = new DataView(out.buffer);
  let index = 0;
  for (let at = 0; at + 4 <= out.length; at += 1) {
    if (dv.getUint32(at, true) !== 0x02014b50) continue;
    const size = pick(index++);
    if (size !== undefined) dv.setUint32(at + 24, size, true);
  }
  return out;
}
