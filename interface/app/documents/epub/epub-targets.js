// Where a contents entry or a link inside an EPUB leads. Books write these addresses relative to
// the file that holds them (the navigation document, or the section) and often percent-escaped
// ("%40" for "@"), while the renderer looks sections up by the package's own spelling of their
// names; so an address is resolved and decoded the way the archive names its entries, and compared
// with the spine items' archive paths as the manifest's items are.
import { archivePathOfUrl, hasScheme, resolveArchivePath } from './epub-paths.js';

function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/**
 * The spine position `ref` leads to from the file at `fromPath` (an archive path), with its
 * fragment decoded: { index, fragment }, or null when it names no spine item (or lies outside the
 * book).
 */
export function spineTarget(spineItems, ref, fromPath = '') {
  const text = String(ref ?? '').trim();
  if (!text || hasScheme(text)) return null;
  const hashAt = text.indexOf('#');
  const fragment = hashAt >= 0 ? decoded(text.slice(hashAt + 1)) : '';
  const bare = hashAt >= 0 ? text.slice(0, hashAt) : text;
  const path = bare.split('?')[0] ? resolveArchivePath(bare, fromPath) : String(fromPath ?? '').replace(/^\/+/, '');
  if (!path) return null;
  const index = (spineItems || []).findIndex((item) => archivePathOfUrl(item?.url ?? item?.href) === path);
  return index >= 0 ? { index, fragment } : null;
}

/**
 * The address to hand the renderer for a target: the spine item's own href (the renderer's
 * look-up by href answers the first copy of an item listed twice), with the fragment.
 */
export function rendererAddress(spineItems, target) {
  const item = spineItems?.[target?.index];
  if (!item) return null;
  return target.fragment ? `${item.href}#${target.fragment}` : item.href;
}

/** The archive path of the book's navigation document (nav document, else NCX), or ''. */
export function navigationPath(book) {
  const packaging = book?.packaging || book?.package;
  const nav = packaging?.navPath || packaging?.ncxPath;
  if (!nav) return '';
  try {
    return archivePathOfUrl(book.resolve ? book.resolve(nav, false) : nav);
  } catch {
    return '';
  }
}
