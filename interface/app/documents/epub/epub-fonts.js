// Fonts a book obfuscates. Publishers may scramble the start of an embedded font so that it is not
// lifted out of the book as a file; the key comes from the book itself, and a reading system
// undoes it before the font is used. Two schemes are in use: the IDPF one (the first 1,040 bytes
// XORed with the SHA-1 of the package's unique identifier) and Adobe's older one (the first 1,024
// bytes XORed with the 16 bytes of the identifier's UUID). Any other encryption is a lock the
// reader cannot open (see epub-check.js).

export const IDPF_ALGORITHM = 'http://www.idpf.org/2008/embedding';
export const ADOBE_ALGORITHM = 'http://ns.adobe.com/pdf/enc#RC';
const IDPF_LENGTH = 1040;
const ADOBE_LENGTH = 1024;

/**
 * The obfuscated files named by encryption.xml: archive path → 'idpf' or 'adobe'. Other entries
 * are left out (they keep the open's refusal).
 */
export function obfuscatedFonts(encryptionXml) {
  const found = new Map();
  const text = String(encryptionXml ?? '');
  for (const block of text.matchAll(/<(?:[\w-]+:)?EncryptedData\b[\s\S]*?<\/(?:[\w-]+:)?EncryptedData>/gi)) {
    const algorithm = /EncryptionMethod\b[^>]*\bAlgorithm\s*=\s*(["'])(.*?)\1/i.exec(block[0])?.[2]?.trim();
    const uri = /CipherReference\b[^>]*\bURI\s*=\s*(["'])(.*?)\1/i.exec(block[0])?.[2]?.trim();
    if (!uri) continue;
    const method = algorithm === IDPF_ALGORITHM ? 'idpf' : algorithm === ADOBE_ALGORITHM ? 'adobe' : null;
    if (!method) continue;
    let path = uri.replace(/^\/+/, '');
    try {
      path = decodeURIComponent(path);
    } catch {
      // kept as written
    }
    found.set(path, method);
  }
  return found;
}

function rotl(x, n) {
  return (x << n) | (x >>> (32 - n));
}

/** SHA-1 of the bytes (the IDPF key needs it, and it must work where no crypto API is offered). */
export function sha1(bytes) {
  const length = bytes.length;
  const padded = new Uint8Array(((length + 9 + 63) >> 6) << 6);
  padded.set(bytes);
  padded[length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setUint32(padded.length - 4, (length * 8) >>> 0);
  view.setUint32(padded.length - 8, Math.floor((length * 8) / 2 ** 32));
  let [h0, h1, h2, h3, h4] = [0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0];
  const w = new Uint32Array(80);
  for (let block = 0; block < padded.length; block += 64) {
    for (let i = 0; i < 16; i += 1) w[i] = view.getUint32(block + i * 4);
    for (let i = 16; i < 80; i += 1) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    let [a, b, c, d, e] = [h0, h1, h2, h3, h4];
    for (let i = 0; i < 80; i += 1) {
      let f;
      let k;
      if (i < 20) [f, k] = [(b & c) | (~b & d), 0x5a827999];
      else if (i < 40) [f, k] = [b ^ c ^ d, 0x6ed9eba1];
      else if (i < 60) [f, k] = [(b & c) | (b & d) | (c & d), 0x8f1bbcdc];
      else [f, k] = [b ^ c ^ d, 0xca62c1d6];
      const t = (rotl(a, 5) + f + e + k + w[i]) >>> 0;
      [e, d, c, b, a] = [d, c, rotl(b, 30) >>> 0, a, t];
    }
    h0 = (h0 + a) >>> 0;
    h1 = (h1 + b) >>> 0;
    h2 = (h2 + c) >>> 0;
    h3 = (h3 + d) >>> 0;
    h4 = (h4 + e) >>> 0;
  }
  const out = new Uint8Array(20);
  const outView = new DataView(out.buffer);
  [h0, h1, h2, h3, h4].forEach((h, i) => outView.setUint32(i * 4, h));
  return out;
}

/** The IDPF key: SHA-1 of the unique identifier without its spaces, tabs and line breaks. */
export function idpfKey(identifier) {
  return sha1(new TextEncoder().encode(String(identifier ?? '').replace(/[\u0020\u0009\u000d\u000a]/g, '')));
}

/** The Adobe key: the 16 bytes of the identifier's UUID, or null when it holds none. */
export function adobeKey(identifier) {
  const hex = String(identifier ?? '')
    .trim()
    .replace(/^urn:uuid:/i, '')
    .replace(/[-\s]/g, '');
  if (!/^[0-9a-f]{32}$/i.test(hex)) return null;
  return Uint8Array.from(hex.match(/../g), (pair) => Number.parseInt(pair, 16));
}

/** The font's bytes with the obfuscation of `method` ('idpf' or 'adobe') undone; a new array. */
export function deobfuscateFont(bytes, method, identifier) {
  const key = method === 'idpf' ? idpfKey(identifier) : method === 'adobe' ? adobeKey(identifier) : null;
  const out = new Uint8Array(bytes);
  if (!key) return out;
  const count = Math.min(out.length, method === 'idpf' ? IDPF_LENGTH : ADOBE_LENGTH);
  for (let i = 0; i < count; i += 1) out[i] ^= key[i % key.length];
  return out;
}
