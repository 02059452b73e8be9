// Where an address written in a book points inside its archive. Books address their resources
// relative to the file that names them, but in the wild also from the archive's root ("/images/…")
// or with more "../../" than there are folders above them; reading systems take the first against the
// root and stop a climb at it. Nothing here ever leaves the archive: an address with a scheme or
// a host is not the book's own and answers null.

/** True for an address that names a scheme or a host ("https://…", "//host/…", "data:…"). */
export function hasScheme(ref) {
  return /^[a-z][a-z0-9+.-]*:/i.test(ref) || ref.startsWith('//');
}

function decodeSegment(segment) {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

/**
 * The archive path (no leading slash, decoded) that `ref` names from the file at `fromPath` (an
 * archive path), or null for an address outside the archive or an empty one. The query and the
 * fragment are left out.
 */
export function resolveArchivePath(ref, fromPath = '') {
  const text = String(ref ?? '').trim().replace(/\\/g, '/');
  if (!text || text.startsWith('#') || hasScheme(text)) return null;
  const bare = text.split('#')[0].split('?')[0];
  if (!bare) return null;
  const parts = bare.startsWith('/') ? [] : String(fromPath ?? '').replace(/^\/+/, '').split('/').slice(0, -1);
  for (const segment of bare.split('/')) {
    if (segment === '' || segment === '.') continue;
    // A climb past the root stays at the root.
    if (segment === '..') parts.pop();
    else parts.push(decodeSegment(segment));
  }
  return parts.length ? parts.join('/') : null;
}

/** The archive path of a renderer address ("/OEBPS/a.xhtml" or a full URL on the page's origin). */
export function archivePathOfUrl(url) {
  const text = String(url ?? '');
  let path = text;
  const scheme = /^[a-z][a-z0-9+.-]*:\/\/[^/]*/i.exec(text);
  if (scheme) path = text.slice(scheme[0].length);
  return resolveArchivePath(path.startsWith('/') ? path : `/${path}`) ?? '';
}

/** The address of `toPath` written relative to the file at `fromPath` (both archive paths). */
export function relativeAddress(fromPath, toPath) {
  const from = String(fromPath).split('/').slice(0, -1);
  const to = String(toPath).split('/');
  let same = 0;
  while (same < from.length && same < to.length - 1 && from[same] === to[same]) same += 1;
  const up = from.slice(same).map(() => '..');
  return [...up, ...to.slice(same).map((part) => encodeURIComponent(part))].join('/');
}
