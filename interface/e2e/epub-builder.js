// Small EPUBs built by the tests: a package document, its manifest and spine, and whatever files
// the case needs, zipped with `mimetype` stored first as readers expect.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { crc32, deflateSync } from 'node:zlib';
import { createHash } from 'node:crypto';
import JSZip from 'jszip';

/** A small solid PNG (w × h, one colour), built by hand so no image file is needed. */
export function solidPng(w = 6, h = 4, rgb = [220, 20, 20]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(w, 0);
  header.writeUInt32BE(h, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.concat(Array.from({ length: h }, () => Buffer.from([0, ...Array(w).fill(rgb).flat()])));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** An XHTML section: `head` and `body` markup, with optional attributes on html and body. */
export function xhtml(title, body, { head = '', htmlAttrs = '', bodyAttrs = '' } = {}) {
  return `<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xmlns:xlink="http://www.w3.org/1999/xlink"${htmlAttrs ? ` ${htmlAttrs}` : ''}>
<head><title>${title}</title>${head}</head><body${bodyAttrs ? ` ${bodyAttrs}` : ''}>${body}</body></html>`;
}

/** Words enough for a section to count as text (more than 100 characters). */
export function prose(word, times = 12) {
  return `${word} ${'and the reader reads on through the quiet page. '.repeat(times)}`;
}

/**
 * Writes an EPUB into `folder` as `name` and answers its path.
 * `manifest`: [{ id, href, type, properties?, fallback?, body? }] (hrefs relative to OEBPS/, `body`
 * the file's content); `spine`: idrefs in order; `files`: further archive entries by full path;
 * `version` "3.0" or "2.0"; `identifier` the unique identifier; `ncx` an NCX body for EPUB 2;
 * `extraMetadata` markup added to the metadata.
 */
export async function writeEpub(folder, name, { manifest, spine, files = {}, version = '3.0', identifier = 'urn:uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0', title = 'Built Book', extraMetadata = '', ncx = null }) {
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip', { compression: 'STORE' });
  zip.file(
    'META-INF/container.xml',
    '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>',
  );
  const items = manifest
    .map((item) => {
      const attrs = [`id="${item.id}"`, `href="${item.href}"`, `media-type="${item.type}"`];
      if (item.properties) attrs.push(`properties="${item.properties}"`);
      if (item.fallback) attrs.push(`fallback="${item.fallback}"`);
      return `<item ${attrs.join(' ')}/>`;
    })
    .join('\n');
  const ncxItem = ncx ? '<item id="ncx" href="toc.ncx" media-type="application/x-dtbncx+xml"/>' : '';
  zip.file(
    'OEBPS/content.opf',
    `<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="${version}" unique-identifier="bookid">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf"><dc:identifier id="bookid">${identifier}</dc:identifier><dc:title>${title}</dc:title><dc:language>en</dc:language>${extraMetadata}</metadata>
<manifest>${items}${ncxItem}</manifest>
<spine${ncx ? ' toc="ncx"' : ''}>${spine.map((idref) => `<itemref idref="${idref}"/>`).join('')}</spine></package>`,
  );
  if (ncx) zip.file('OEBPS/toc.ncx', ncx);
  for (const item of manifest) if (item.body !== undefined) zip.file(`OEBPS/${item.href}`, item.body);
  for (const [path, body] of Object.entries(files)) zip.file(path, body);
  const path = join(folder, name);
  writeFileSync(path, await zip.generateAsync({ type: 'nodebuffer', compression: 'DEFLATE' }));
  return path;
}

/** The font obfuscation of the IDPF: the first 1,040 bytes XORed with SHA-1 of the identifier. */
export function idpfObfuscate(bytes, identifier) {
  const key = createHash('sha1').update(identifier.replace(/[\u0020\u0009\u000d\u000a]/g, '')).digest();
  const out = Buffer.from(bytes);
  for (let i = 0; i < Math.min(1040, out.length); i += 1) out[i] ^= key[i % key.length];
  return out;
}

/** The older Adobe scheme: the first 1,024 bytes XORed with the 16 bytes of the identifier's UUID. */
export function adobeObfuscate(bytes, identifier) {
  const key = Buffer.from(identifier.replace(/^urn:uuid:/i, '').replace(/[-\s]/g, ''), 'hex');
  const out = Buffer.from(bytes);
  for (let i = 0; i < Math.min(1024, out.length); i += 1) out[i] ^= key[i % key.length];
  return out;
}

/**
 * Rewrites the declared unpacked size of the entry `name` in a ZIP (local header and central
 * directory) to `size`: an archive whose header lies about what an entry inflates to.
 */
export function lieAboutSize(zipBytes, name, size) {
  const buf = Buffer.from(zipBytes);
  const nameBytes = Buffer.from(name);
  let patched = 0;
  for (let at = 0; at + 46 < buf.length; at += 1) {
    const sig = buf.readUInt32LE(at);
    if (sig === 0x04034b50 && buf.readUInt16LE(at + 26) === nameBytes.length && buf.subarray(at + 30, at + 30 + nameBytes.length).equals(nameBytes)) {
      buf.writeUInt32LE(size, at + 22);
      patched += 1;
    } else if (sig === 0x02014b50 && buf.readUInt16LE(at + 28) === nameBytes.length && buf.subarray(at + 46, at + 46 + nameBytes.length).equals(nameBytes)) {
      buf.writeUInt32LE(size, at + 24);
      patched += 1;
    }
  }
  if (patched !== 2) throw new Error(`could not find ${name} twice in the archive (${patched})`);
  return buf;
}
