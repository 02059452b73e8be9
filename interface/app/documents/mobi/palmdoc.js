// PalmDOC decompression, the LZ77 variant of Palm e-books (MOBI text records use it). Each record
// is decompressed on its own: the window of a back-reference is the record's own output.

const SPACE = 0x20;

/**
 * One record's bytes in, its decompressed bytes out. The bytes are not decoded here: a MOBI book
 * names its own text encoding, and a UTF-8 character may straddle two records.
 */
export function decompressPalmDoc(input) {
  const src = input instanceof Uint8Array ? input : new Uint8Array(input);
  // Output never exceeds eight times the input (a pair yields at most ten bytes from two).
  let out = new Uint8Array(Math.max(16, src.length * 8));
  let length = 0;
  const push = (b) => {
    if (length === out.length) {
      const grown = new Uint8Array(out.length * 2);
      grown.set(out);
      out = grown;
    }
    out[length] = b;
    length += 1;
  };
  let i = 0;
  while (i < src.length) {
    const b = src[i];
    i += 1;
    if (b === 0x00 || (b >= 0x09 && b <= 0x7f)) {
      push(b);
    } else if (b <= 0x08) {
      const end = Math.min(src.length, i + b);
      while (i < end) push(src[i++]);
    } else if (b <= 0xbf) {
      // A pair cut off by the end of the record reads its second byte as 0.
      const n = i < src.length ? src[i] : 0;
      i += 1;
      const distance = ((b * 256 + n) >> 3) & 0x7ff;
      const count = (n & 7) + 3;
      for (let k = 0; k < count; k += 1) {
        const from = length - distance;
        // No source byte (distance 0, or before the record's start): a space stands in.
        push(distance > 0 && from >= 0 ? out[from] : SPACE);
      }
    } else {
      push(SPACE);
      push(b ^ 0x80);
    }
  }
  return out.subarray(0, length);
}
