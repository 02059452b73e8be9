// Where a link inside converted book markup may lead. The page holds the native bridge, so a
// book's link must never navigate the program's window: a fragment scrolls inside the viewer,
// web and mail addresses go to the desktop's opener, and everything else is ignored.

const EXTERNAL_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/**
 * { kind: 'fragment', id } for "#id", { kind: 'external', url } for an http(s) or mailto address,
 * { kind: 'none' } for anything else (relative paths, file:, data:, script addresses, nothing).
 */
export function routeBookLink(href) {
  const raw = String(href ?? '').trim();
  if (raw.startsWith('#')) {
    let id = raw.slice(1);
    try {
      id = decodeURIComponent(id);
    } catch {
      // a malformed escape is taken literally
    }
    return id ? { kind: 'fragment', id } : { kind: 'none' };
  }
  let url;
  try {
    url = new URL(raw);
  } catch {
    return { kind: 'none' };
  }
  return EXTERNAL_SCHEMES.has(url.protocol) ? { kind: 'external', url: url.href } : { kind: 'none' };
}
