// Which entries of a comic archive are its pages, and in what order: image files, folders and the
// resource forks and metadata that archivers leave (__MACOSX/, ._name) excepted, ordered by their
// whole entry names with numbers compared as numbers ("page2" before "page10", "Vol 2/" before
// "Vol 10/").

const PAGE_IMAGE = /\.(?:jpe?g|png|gif|webp|avif)$/i;
const MIME_BY_EXTENSION = Object.freeze({
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  avif: 'image/avif',
});

export const NO_IMAGES_MESSAGE = 'No images found in CBZ';

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

/** True for an entry name that is a page image (not a folder, not archiver litter). */
export function isPageEntry(name, dir = false) {
  const path = String(name ?? '');
  if (dir || path.endsWith('/')) return false;
  const parts = path.split('/');
  if (parts.some((part) => part === '__MACOSX')) return false;
  if (parts[parts.length - 1].startsWith('._')) return false;
  return PAGE_IMAGE.test(path);
}

/** Natural order of entry names; equal under the collation, the plain code-unit order decides. */
export function comparePageNames(a, b) {
  return collator.compare(a, b) || (a < b ? -1 : a > b ? 1 : 0);
}

/** The page entries of `entries` ({name, dir}) in reading order. */
export function orderPages(entries) {
  return entries.filter((entry) => isPageEntry(entry.name, entry.dir)).sort((x, y) => comparePageNames(x.name, y.name));
}

/** The media type of a page image by its name. */
export function pageMimeType(name) {
  const ext = /\.([a-z0-9]+)$/i.exec(String(name ?? ''))?.[1]?.toLowerCase();
  return MIME_BY_EXTENSION[ext] ?? 'application/octet-stream';
}
