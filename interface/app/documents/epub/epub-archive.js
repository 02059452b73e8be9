// The renderer reads the book's archive through this object. It keeps the renderer's reads within
// what each entry declares (a lying header is refused, never inflated whole), undoes font
// obfuscation, reads markup that fails the strict XML parse as HTML (as browsers read such files),
// and makes every spine item something the renderer can show: an XHTML section as it is, an SVG
// document wrapped in a section, an image as a page holding it, an item of another kind through its
// manifest fallbacks, and an item with no showable fallback as a short page saying so.

import { declaredSizes, entryLimit, readBoundedEntry, EntrySizeError } from '../archive/bounded-entry.js';
import { archivePathOfUrl, resolveArchivePath, relativeAddress } from './epub-paths.js';
import { obfuscatedFonts, deobfuscateFont } from './epub-fonts.js';
import { imagePageMarkup, mimeOfPath } from './epub-resources.js';
import { decodeXmlGuarded, parseXmlGuarded, XmlEntityError } from '../text/xml-entity-guard.js';
import { decodeMarkupBytes } from '../text/markup-encoding.js';

const XHTML_NS = 'http://www.w3.org/1999/xhtml';
const OPF_NS = 'http://www.idpf.org/2007/opf';
const ENCRYPTION_PATH = 'META-INF/encryption.xml';
const MARKUP_TYPES = new Set(['application/xhtml+xml', 'text/html', 'application/xml', 'text/xml']);
// Markup of no particular vocabulary: shown as it stands only when its fallbacks offer nothing
// better (a book gives such an item a fallback because a reader cannot show it).
const GENERIC_XML_TYPES = new Set(['application/xml', 'text/xml']);
const MARKUP_EXTENSIONS = new Set(['xhtml', 'html', 'htm', 'xml']);
const IMAGE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/avif', 'image/bmp']);
const DRAWABLE_IMAGE_TYPES = new Set([...IMAGE_TYPES, 'image/svg+xml', 'image/x-icon', 'image/vnd.microsoft.icon']);
const MAX_FALLBACKS = 16;
const EMPTY_NCX = '<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><navMap/></ncx>';

/** The mark a page carries when its spine item has nothing the reader can show. */
export const UNSHOWABLE_MARK = 'data-tavro-unshowable';

function extensionOf(path) {
  return /\.([a-z0-9]+)$/i.exec(String(path ?? ''))?.[1]?.toLowerCase() ?? '';
}

/** What a spine item of this media type (or, without one, this file name) shows as. */
export function itemKind(type, path) {
  const media = String(type ?? '').toLowerCase().split(';')[0].trim();
  if (media === 'image/svg+xml') return 'svg';
  if (IMAGE_TYPES.has(media)) return 'image';
  if (MARKUP_TYPES.has(media)) return 'markup';
  if (media) return null;
  const ext = extensionOf(path);
  if (ext === 'svg') return 'svg';
  if (MARKUP_EXTENSIONS.has(ext)) return 'markup';
  if (IMAGE_TYPES.has(mimeOfPath(path))) return 'image';
  return null;
}

function isParseError(doc) {
  return !doc?.documentElement || doc.getElementsByTagName('parsererror').length > 0;
}

// XML parsed by the window's parser, through the entity guard.
function parseXml(text, type, win, what) {
  return parseXmlGuarded(text, type, { what, DOMParserClass: win.DOMParser });
}

/**
 * Markup read as XML, or as HTML when it is not well-formed (entities, unclosed tags): sections
 * are XHTML, where a self-closed <script/> or <title/> is legal; read as HTML, such a tag would
 * swallow the rest of the section. Markup that declares entities of its own reaches no parser: an
 * XmlEntityError is thrown.
 */
export function parseLeniently(text, win) {
  const strict = parseXml(text, 'application/xhtml+xml', win);
  if (!isParseError(strict)) return strict;
  return new win.DOMParser().parseFromString(text, 'text/html');
}

function xhtmlShell(win, title = '') {
  const doc = win.document.implementation.createDocument(XHTML_NS, 'html', null);
  const head = doc.createElementNS(XHTML_NS, 'head');
  const titleElement = doc.createElementNS(XHTML_NS, 'title');
  titleElement.textContent = title;
  head.appendChild(titleElement);
  const body = doc.createElementNS(XHTML_NS, 'body');
  doc.documentElement.append(head, body);
  return { doc, body };
}

// The short page shown for a spine item the reader cannot show.
function unshowablePage(win, path) {
  const name = path.split('/').pop();
  const { doc, body } = xhtmlShell(win);
  const note = doc.createElementNS(XHTML_NS, 'p');
  note.setAttribute(UNSHOWABLE_MARK, name);
  note.textContent = `This part of the book (${name}) cannot be shown.`;
  body.appendChild(note);
  return doc;
}

/** The package document's manifest: archive path → {id, path, type, fallback}, and by id. */
export function readManifest(opfDoc, opfPath) {
  const byPath = new Map();
  const byId = new Map();
  for (const item of Array.from(opfDoc.getElementsByTagNameNS(OPF_NS, 'item')).concat(Array.from(opfDoc.getElementsByTagName('item')))) {
    const id = item.getAttribute('id');
    const href = item.getAttribute('href');
    if (!id || !href || byId.has(id)) continue;
    const path = resolveArchivePath(href, opfPath);
    if (!path) continue;
    const entry = { id, path, type: item.getAttribute('media-type') || '', fallback: item.getAttribute('fallback') || '' };
    byId.set(id, entry);
    if (!byPath.has(path)) byPath.set(path, entry);
  }
  return { byPath, byId };
}

function mediaOf(type) {
  return String(type ?? '').toLowerCase().split(';')[0].trim();
}

function manifestItem(manifest, path) {
  return manifest.byPath.get(path) ?? { id: '', path, type: '', fallback: '' };
}

// The items of a manifest entry's fallback chain, itself first; a loop or an overlong chain ends it.
function* fallbackChain(manifest, path) {
  const seen = new Set();
  for (let item = manifestItem(manifest, path); item && !seen.has(item.id || item.path) && seen.size <= MAX_FALLBACKS; item = manifest.byId.get(item.fallback)) {
    seen.add(item.id || item.path);
    yield item;
    if (!item.fallback) return;
  }
}

/**
 * The item a spine entry at `path` shows, {item, kind}: itself when it can be shown, else the first
 * showable item of its fallback chain; markup of no particular vocabulary only when the chain has
 * nothing better. Null when nothing in the chain can be shown. `has(path)`: the archive holds it.
 */
export function shownItem(manifest, path, has) {
  let generic = null;
  for (const item of fallbackChain(manifest, path)) {
    const kind = itemKind(item.type, item.path);
    if (!kind || !has(item.path)) continue;
    if (kind === 'markup' && GENERIC_XML_TYPES.has(mediaOf(item.type))) {
      generic ??= { item, kind };
      continue;
    }
    return { item, kind };
  }
  return generic;
}

/**
 * The archive path an image at `path` is drawn from: itself, or, when its manifest type is an image
 * format the web view cannot draw (a PSD, a TIFF), the first drawable image of its fallback chain.
 */
export function drawableImagePath(manifest, path, has) {
  const own = mediaOf(manifestItem(manifest, path).type);
  if (!own.startsWith('image/') || DRAWABLE_IMAGE_TYPES.has(own)) return path;
  for (const item of fallbackChain(manifest, path)) {
    if (DRAWABLE_IMAGE_TYPES.has(mediaOf(item.type)) && has(item.path)) return item.path;
  }
  return path;
}

/** The archive paths of the spine's items, read from the package document and its manifest. */
export function readSpinePaths(opfDoc, manifest) {
  const refs = Array.from(opfDoc.getElementsByTagNameNS(OPF_NS, 'itemref')).concat(Array.from(opfDoc.getElementsByTagName('itemref')));
  return new Set(refs.map((ref) => manifest.byId.get(ref.getAttribute('idref'))?.path).filter(Boolean));
}

/** The package's unique identifier: the dc:identifier the package element names. */
export function uniqueIdentifier(opfDoc) {
  const wanted = opfDoc.documentElement?.getAttribute('unique-identifier');
  const identifiers = Array.from(opfDoc.getElementsByTagNameNS('http://purl.org/dc/elements/1.1/', 'identifier'));
  const named = identifiers.find((el) => el.getAttribute('id') === wanted) ?? identifiers[0];
  return named ? named.textContent.trim() : '';
}

/**
 * Takes over the reads of `book.archive` (the renderer's JSZip archive of `bytes`). Answers the
 * object the section preparation uses: {readBytes, readText, has, typeOf, sourceOf}.
 */
export function guardEpubArchive(book, bytes, { win = globalThis.window } = {}) {
  const archive = book.archive;
  const sizes = declaredSizes(bytes);
  let manifest = { byPath: new Map(), byId: new Map() };
  let spinePaths = new Set();
  let identifier = '';
  let fonts = null;
  // The file a spine item is shown from (itself, or the fallback it led to).
  const shownFrom = new Map();
  const refusedSections = [];
  let packageProblem = null;

  const entryOf = (path) => {
    const zip = archive.zip;
    if (!zip || !path) return null;
    const entry = zip.file(path);
    return entry && !entry.dir ? entry : null;
  };
  const has = (path) => Boolean(entryOf(path));

  const fontMap = () => {
    fonts ??= (async () => {
      const entry = entryOf(ENCRYPTION_PATH);
      if (!entry) return new Map();
      const xml = decodeMarkupBytes(await readBoundedEntry(entry, entryLimit(sizes, entry.name)), { declarations: 'xml' });
      return obfuscatedFonts(xml);
    })().catch(() => new Map());
    return fonts;
  };

  async function readBytes(path) {
    const entry = entryOf(path);
    if (!entry) throw new Error(`File not found in the epub: ${path}`);
    const data = await readBoundedEntry(entry, entryLimit(sizes, entry.name));
    const method = (await fontMap()).get(path);
    return method ? deobfuscateFont(data, method, identifier) : data;
  }

  // Every text of the book in its own encoding (a UTF-16 package document or section included),
  // as the parsers below then read it.
  const readText = async (path) => decodeMarkupBytes(await readBytes(path));

  // A picture in SVG is XML the web view decodes and parses itself when a section shows it: it is
  // judged as the text the web view will see.
  async function readResourceBytes(path) {
    const data = await readBytes(path);
    if (mimeOfPath(path) === 'image/svg+xml') decodeXmlGuarded(data, path.split('/').pop());
    return data;
  }

  function learnPackage(doc, path) {
    try {
      manifest = readManifest(doc, path);
      spinePaths = readSpinePaths(doc, manifest);
      identifier = uniqueIdentifier(doc);
    } catch (err) {
      console.warn('the EPUB manifest could not be read:', err);
    }
  }

  async function sectionDocument(path) {
    const found = shownItem(manifest, path, has);
    if (!found) {
      shownFrom.set(path, path);
      return unshowablePage(win, path);
    }
    const { item, kind } = found;
    shownFrom.set(path, item.path);
    if (kind === 'image') return parseXml(imagePageMarkup(item.path, item.path), 'application/xhtml+xml', win);
    const text = await readText(item.path);
    let parsed;
    try {
      parsed = kind === 'markup' ? parseLeniently(text, win) : parseXml(text, 'image/svg+xml', win);
    } catch (err) {
      if (!(err instanceof XmlEntityError)) throw err;
      // Never handed to the XML parser: the rest of the book still opens.
      console.warn(`the EPUB section ${item.path} declares entities of its own; it was not read`);
      return unshowablePage(win, path);
    }
    if (kind === 'markup') return parsed;
    const { doc, body } = xhtmlShell(win);
    if (!isParseError(parsed)) body.appendChild(doc.importNode(parsed.documentElement, true));
    return doc;
  }

  async function request(url, type) {
    const path = archivePathOfUrl(url);
    const ext = type || extensionOf(path);
    if (type === 'blob') return new Blob([await readResourceBytes(path)], { type: mimeOfPath(path) });
    // A spine item is a section whatever its name says: one in a format the reader cannot show
    // (JSON, a DTBook, plain XML) is shown through its fallbacks before anything reads it.
    if (spinePaths.has(path)) return shownSection(path);
    if (ext === 'json') return JSON.parse(await readText(path));
    if (ext === 'opf' || ext === 'ncx' || (ext === 'xml' && !manifest.byPath.has(path))) {
      const text = await readText(path);
      // The package document is refused with the reason.
      if (ext === 'opf') {
        const doc = parseXml(text, 'text/xml', win, path.split('/').pop());
        if (isParseError(doc)) packageProblem = new Error('the package document is not well-formed XML');
        learnPackage(doc, path);
        return doc;
      }
      try {
        return parseXml(text, 'text/xml', win);
      } catch (err) {
        if (!(err instanceof XmlEntityError)) throw err;
        // The contents (or display options) are left out; the renderer, which pages the book with
        // what it read of them, gets an empty document of the same kind.
        console.warn(`the EPUB file ${path} declares entities of its own; it was not read`);
        return parseXml(ext === 'ncx' ? EMPTY_NCX : '<empty/>', 'text/xml', win);
      }
    }
    if (manifest.byPath.has(path) || itemKind('', path)) return shownSection(path);
    return readText(path);
  }

  async function shownSection(path) {
    try {
      return await sectionDocument(path);
    } catch (err) {
      // The renderer passes over a section that fails to load without a word; the loader
      // reads these to tell the user.
      if (err instanceof EntrySizeError) refusedSections.push(err);
      throw err;
    }
  }

  // Every read of the renderer comes here; each rejects properly (the renderer's own reads leave
  // a failed entry's promise pending for ever).
  archive.request = (url, type) => request(url, type);
  archive.getText = (url) => (has(archivePathOfUrl(url)) ? readText(archivePathOfUrl(url)) : undefined);
  archive.getBlob = (url, mimeType) => {
    const path = archivePathOfUrl(url);
    if (!has(path)) return undefined;
    return readResourceBytes(path).then((data) => new Blob([data], { type: mimeType || mimeOfPath(path) }));
  };

  return {
    readBytes: readResourceBytes,
    readText,
    has,
    typeOf: (path) => manifest.byPath.get(path)?.type || '',
    /** The path an image is drawn from: itself, or its drawable fallback. */
    drawableImage: (path) => drawableImagePath(manifest, path, has),
    /** The archive path a section's addresses are resolved from. */
    sourceOf: (sectionUrl) => {
      const path = archivePathOfUrl(sectionUrl);
      return shownFrom.get(path) ?? path;
    },
    relativeAddress,
    /** Why the package document could not be read, once the renderer has read it; else null. */
    packageProblem: () => packageProblem,
    /** The section reads refused so far for inflating past their declared size. */
    refusedSections: () => refusedSections.slice(),
  };
}
