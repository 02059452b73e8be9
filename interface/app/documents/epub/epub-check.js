// A first look at an EPUB before the renderer gets it. The renderer reports a broken archive only
// by never finishing, so a truncated ZIP, a missing container or a DRM-locked book would leave the
// reader waiting for the display time-out; these checks turn each into a message at once.

import { declaredSizes, entryLimit, readBoundedEntry } from '../archive/bounded-entry.js';
import { decodeXmlGuarded, XmlEntityError, OWN_ENTITIES_MESSAGE } from '../text/xml-entity-guard.js';

const CONTAINER_PATH = 'META-INF/container.xml';
const ENCRYPTION_PATH = 'META-INF/encryption.xml';
// Font obfuscation (IDPF and Adobe) is listed in encryption.xml too, but leaves the text readable.
const FONT_OBFUSCATION = new Set(['http://www.idpf.org/2008/embedding', 'http://ns.adobe.com/pdf/enc#RC']);

/** The failure of a check: its message is the reason shown after "EPUB error: ". */
export class EpubCheckError extends Error {
  constructor(message) {
    super(message);
    this.name = 'EpubCheckError';
  }
}

/** The package document's path named by container.xml, or '' when it names none. */
export function rootfilePath(containerXml) {
  const match = /<(?:[\w-]+:)?rootfile\b[^>]*\bfull-path\s*=\s*(["'])(.*?)\1/i.exec(String(containerXml ?? ''));
  return match ? match[2].trim() : '';
}

/**
 * True when encryption.xml locks anything beyond obfuscated fonts: every EncryptionMethod's
 * algorithm is looked at; one outside the font schemes means the content cannot be read.
 */
export function hasContentEncryption(encryptionXml) {
  const algorithms = [...String(encryptionXml ?? '').matchAll(/EncryptionMethod\b[^>]*\bAlgorithm\s*=\s*(["'])(.*?)\1/gi)];
  return algorithms.some((m) => !FONT_OBFUSCATION.has(m[2].trim()));
}

function findEntry(zip, path) {
  const exact = zip.file(path);
  if (exact) return exact;
  // Some packers write the folder name in another case; ZIP paths are otherwise exact.
  const lower = path.toLowerCase();
  return zip.file(new RegExp(`^${lower.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}$`, 'i'))[0] || null;
}

function safeDecode(path) {
  try {
    return decodeURI(path);
  } catch {
    return path;
  }
}

/**
 * Opens the archive and checks its container, package document and encryption. Resolves with
 * { rootfile } or rejects with an EpubCheckError naming the problem.
 */
export async function checkEpubArchive(bytes, JSZip) {
  let zip;
  const sizes = declaredSizes(bytes);
  // Entries are read no further than their declared size, and decoded as an XML parser would
  // read them; one that declares entities of its own is refused with `refusal`.
  const readXml = async (entry, refusal) => {
    const bytes = await readBoundedEntry(entry, entryLimit(sizes, entry.name));
    try {
      return decodeXmlGuarded(bytes);
    } catch (err) {
      if (err instanceof XmlEntityError) throw new EpubCheckError(`${refusal} ${OWN_ENTITIES_MESSAGE}`);
      throw err;
    }
  };
  try {
    zip = await JSZip.loadAsync(bytes);
  } catch (err) {
    throw new EpubCheckError(`not a readable EPUB archive (${err?.message || 'damaged ZIP'})`);
  }
  const container = findEntry(zip, CONTAINER_PATH);
  if (!container) throw new EpubCheckError('the archive has no META-INF/container.xml');
  let containerXml;
  try {
    containerXml = await readXml(container, 'container.xml');
  } catch (err) {
    if (err instanceof EpubCheckError) throw err;
    throw new EpubCheckError(`container.xml cannot be read (${err?.message || 'damaged entry'})`);
  }
  const rootfile = rootfilePath(containerXml);
  if (!rootfile) throw new EpubCheckError('container.xml names no package document');
  const packageEntry = findEntry(zip, rootfile) || findEntry(zip, safeDecode(rootfile));
  if (!packageEntry) throw new EpubCheckError('the package document named in container.xml is missing');
  await readXml(packageEntry, 'the package document').catch((err) => {
    if (err instanceof EpubCheckError) throw err;
  });
  const encryption = findEntry(zip, ENCRYPTION_PATH);
  if (encryption) {
    const encryptionXml = await readXml(encryption, 'encryption.xml').catch((err) => {
      if (err instanceof EpubCheckError) throw err;
      return '';
    });
    if (hasContentEncryption(encryptionXml)) throw new EpubCheckError('the book is encrypted (DRM) and cannot be opened');
  }
  return { rootfile };
}
