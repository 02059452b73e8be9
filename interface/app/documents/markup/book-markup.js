// Markup of an HTML or Markdown book made safe to place in the page that holds the native
// bridge: the sanitiser removes scripts, handlers and script addresses; ids are prefixed so that
// a book's "id" can never shadow a name of the page's window; and nothing that would be fetched
// from elsewhere (remote images, sources, posters) is kept, so opening a book sends no request.

const SANITIZE_OPTIONS = Object.freeze({
  FORBID_TAGS: ['style', 'link', 'meta', 'base', 'form', 'input', 'button', 'textarea', 'select', 'iframe',
    'frame', 'object', 'embed', 'applet', 'audio', 'video', 'source', 'track', 'picture', 'svg', 'math', 'portal'],
  FORBID_ATTR: ['style', 'target', 'formaction', 'srcset', 'ping', 'background', 'poster'],
  SANITIZE_NAMED_PROPS: true,
  RETURN_DOM_FRAGMENT: true,
});

export const ID_PREFIX = 'user-content-';

/** True for an address that is inside the markup itself (an inline image). */
function isInline(url) {
  return /^\s*data:image\//i.test(String(url ?? ''));
}

function dropRemoteImages(root) {
  for (const img of Array.from(root.querySelectorAll('img'))) {
    if (isInline(img.getAttribute('src'))) continue;
    const alt = img.getAttribute('alt')?.trim();
    if (alt) {
      const span = img.ownerDocument.createElement('span');
      span.className = 'book-img-alt';
      span.textContent = `[${alt}]`;
      img.replaceWith(span);
    } else {
      img.remove();
    }
  }
  for (const el of Array.from(root.querySelectorAll('[src]'))) {
    if (!isInline(el.getAttribute('src'))) el.removeAttribute('src');
  }
}

/**
 * The sanitised markup as a fragment owned by `doc`, or null when no working sanitiser is there
 * (unsanitised markup is never shown).
 */
export function sanitizeBookFragment(html, purifier) {
  if (typeof purifier?.sanitize !== 'function' || purifier.isSupported === false) return null;
  const fragment = purifier.sanitize(String(html ?? ''), SANITIZE_OPTIONS);
  if (!fragment || typeof fragment.querySelectorAll !== 'function') return null;
  dropRemoteImages(fragment);
  return fragment;
}

/**
 * The sanitised copies of the children of `holder` (an element of an inert parsed document) as a
 * fragment, or null when no working sanitiser is there. The sanitiser works on copies of the parsed
 * nodes: nothing is written out and parsed again, which cost more than the sanitising itself.
 */
export function sanitizeBookNodes(holder, purifier) {
  if (typeof purifier?.sanitize !== 'function' || purifier.isSupported === false) return null;
  const result = purifier.sanitize(holder, SANITIZE_OPTIONS);
  // The sanitiser hands back the holder's copy, with what it kept inside.
  const copy = result?.childNodes?.length === 1 ? result.firstChild : null;
  if (copy?.localName !== holder.localName || typeof result.querySelectorAll !== 'function') return null;
  const fragment = copy.ownerDocument.createDocumentFragment();
  while (copy.firstChild) fragment.append(copy.firstChild);
  dropRemoteImages(fragment);
  return fragment;
}

/** GitHub-style heading anchors: lower case, punctuation dropped, spaces to hyphens. */
export function headingSlug(text) {
  return String(text ?? '')
    .trim()
    .toLowerCase()
    .replace(/[^\p{L}\p{N}\s_-]/gu, '')
    .replace(/\s/g, '-');
}

/** Gives every heading without an id its slug (prefixed like every other id), as Markdown readers do. */
export function addHeadingAnchors(root) {
  const seen = new Map();
  for (const heading of Array.from(root.querySelectorAll('h1, h2, h3, h4, h5, h6'))) {
    if (heading.id) continue;
    const base = headingSlug(heading.textContent);
    if (!base) continue;
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    heading.id = `${ID_PREFIX}${count ? `${base}-${count}` : base}`;
  }
}

/** True when the first bytes hold NUL characters outside a UTF-16 file: a binary file, not text. */
export function looksBinary(bytes) {
  const u8 = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  if ((u8[0] === 0xff && u8[1] === 0xfe) || (u8[0] === 0xfe && u8[1] === 0xff)) return false;
  const end = Math.min(u8.length, 8192);
  for (let i = 0; i < end; i += 1) if (u8[i] === 0) return true;
  return false;
}
