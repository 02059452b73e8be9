// Book markup must never run in the page that holds the native bridge: the renderer shows each
// section in a same-origin frame with scripting enabled (the reader's own listeners run there), so
// whatever a section carries is cleaned before it is shown. Three layers:
//   1. the section's markup goes through DOMPurify (scripts, handlers, script URLs, frames,
//      objects and refreshes removed; blob: addresses kept, because the renderer rewrites every
//      image and stylesheet of the archive to one);
//   2. a content-security policy that forbids script is put first in the section's head;
//   3. links that lead outside the book open in the desktop's own opener, never in the window.

import { parseLeniently } from './epub-archive.js';

/** The script part of the policy every section document carries. */
export const SECTION_CSP =
  "script-src 'none'; object-src 'none'; frame-src 'none'; child-src 'none'; worker-src 'none'; " +
  "form-action 'none'";

/**
 * The whole policy of a section: no script, and no load from anywhere but the book's own
 * resources (blob: and data: addresses made from its archive) and, for styles and fonts, the
 * program's own files (the reading-system stylesheets).
 */
export function sectionPolicy(win = globalThis.window) {
  let own = '';
  try {
    const page = new URL(win.location.href);
    if (page.host) own = ` ${page.protocol}//${page.host}`;
  } catch {
    // no address of its own: blob: and data: only
  }
  return (
    `default-src 'none'; ${SECTION_CSP}; img-src blob: data:; media-src blob: data:; ` +
    `font-src blob: data:${own}; style-src 'unsafe-inline' blob: data:${own}; connect-src 'none'`
  );
}

// DOMPurify's own address rule plus blob:, the scheme of the archive's resources.
const ALLOWED_URI = /^(?:(?:https?|mailto|tel|blob):|[^a-z]|[a-z+.-]+(?:[^a-z+.\-:]|$))/i;

const PURIFY_CONFIG = Object.freeze({
  // Head and body are cleaned as fragments; without this, a leading style or link of the head
  // would be hoisted out of the fragment and lost.
  FORCE_BODY: true,
  // Book stylesheets are links in the head; they are kept (as stylesheets only, see the hook).
  ADD_TAGS: ['link'],
  ADD_ATTR: ['epub:type', 'xlink:href'],
  FORBID_TAGS: ['meta', 'base', 'iframe', 'frame', 'frameset', 'object', 'embed', 'applet', 'portal', 'script', 'noscript'],
  FORBID_ATTR: ['srcdoc', 'formaction', 'ping'],
  ALLOWED_URI_REGEXP: ALLOWED_URI,
});

// The only attributes the html and body elements keep: they carry language, direction and the
// section's own layout (a style whose addresses were already made the archive's own).
const ROOT_ATTRIBUTES = ['class', 'id', 'lang', 'xml:lang', 'dir', 'style'];

const purifiers = new WeakMap();

// A private DOMPurify instance per window: the hook below must not change how anyone else's
// markup is cleaned.
function purifierFor(DOMPurify, win) {
  let purifier = purifiers.get(win);
  if (purifier) return purifier;
  purifier = DOMPurify(win);
  purifier.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName?.toLowerCase() !== 'link') return;
    const rel = (node.getAttribute('rel') || '').toLowerCase().split(/\s+/);
    if (!rel.includes('stylesheet')) node.remove();
  });
  purifiers.set(win, purifier);
  return purifier;
}

// The parts of a section (read as XML or as HTML) are written out again in HTML syntax for the
// sanitiser.
function childrenAsHtml(element, htmlDoc) {
  if (!element) return '';
  const holder = htmlDoc.createElement('div');
  for (const child of Array.from(element.childNodes)) holder.appendChild(htmlDoc.importNode(child, true));
  return holder.innerHTML;
}

const XML_NS = 'http://www.w3.org/XML/1998/namespace';

// In HTML only `lang` sets the language, so every xml:lang of an XHTML section is carried over to
// `lang` where the element has none of its own.
function carryXmlLang(doc) {
  for (const element of Array.from(doc.getElementsByTagName('*'))) {
    const xmlLang = element.getAttributeNS?.(XML_NS, 'lang') || element.getAttribute('xml:lang');
    if (xmlLang && !element.hasAttribute('lang')) element.setAttribute('lang', xmlLang);
  }
}

function rootAttributes(element) {
  if (!element) return '';
  return ROOT_ATTRIBUTES.filter((name) => element.hasAttribute(name))
    .map((name) => [name, element.getAttribute(name)])
    .filter(([name, value]) => !(name === 'style' && /expression\s*\(|javascript:/i.test(value)))
    .map(([name, value]) => ` ${name}="${escapeAttribute(value)}"`)
    .join('');
}

// Only an address on the page's own origin may become a section's base.
function sameOriginAddress(href, win) {
  if (!href) return false;
  try {
    // Scheme and host, not `origin`: the page's own scheme is not one URL gives an origin to.
    const page = new URL(win.location.href);
    const url = new URL(href, page);
    return url.protocol === page.protocol && url.host === page.host;
  } catch {
    return false;
  }
}

function escapeAttribute(value) {
  return String(value).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

/** Puts the script-forbidding policy first in the document's head (creating the head if needed). */
export function addSectionPolicy(doc) {
  let head = doc.head || doc.querySelector('head');
  if (!head) {
    head = doc.createElement('head');
    doc.documentElement.insertBefore(head, doc.documentElement.firstChild);
  }
  const meta = doc.createElement('meta');
  meta.setAttribute('http-equiv', 'Content-Security-Policy');
  meta.setAttribute('content', SECTION_CSP);
  head.insertBefore(meta, head.firstChild);
  return doc;
}

/**
 * The section markup fit to show: cleaned, with the policy first in its head, as an HTML document
 * (the renderer writes it into the frame's srcdoc, where it is read as HTML in any case).
 * `DOMPurify` is the library's factory; `win` supplies the window it works in. The book's own
 * base element is removed with the rest; `baseHref`, the section's own address, is put back as
 * the base, because the renderer resolves the links between sections against it.
 */
export function sanitizeSectionMarkup(markup, { DOMPurify, win = globalThis.window, baseHref = '' }) {
  // Tests alone can switch the sanitiser off (the host sets this read-only, from its environment),
  // to show that the policy by itself keeps a book's scripts from running.
  return sanitizeSectionDocument(parseLeniently(String(markup ?? ''), win), { DOMPurify, win, baseHref });
}

/** `sanitizeSectionMarkup` for a section already parsed (and its resources already rewritten). */
export function sanitizeSectionDocument(source, { DOMPurify, win = globalThis.window, baseHref = '' }) {
  const purifier = win.__TAVRO_TEST_UNSANITIZED_SECTIONS__ === true ? { sanitize: (html) => html } : purifierFor(DOMPurify, win);
  const htmlDoc = win.document.implementation.createHTMLDocument('');
  const root = source.documentElement;
  carryXmlLang(source);
  const head = source.querySelector('head');
  const body = source.querySelector('body');
  // A section whose root is not html (an SVG document) is shown as the body's only content.
  const rootIsHtml = String(root?.localName ?? '').toLowerCase() === 'html';
  const headHtml = purifier.sanitize(childrenAsHtml(head, htmlDoc), PURIFY_CONFIG);
  const bodySource = body || (rootIsHtml ? root : null);
  const bodyHtml = bodySource
    ? purifier.sanitize(childrenAsHtml(bodySource, htmlDoc), PURIFY_CONFIG)
    : purifier.sanitize(root ? htmlDoc.importNode(root, true).outerHTML ?? '' : '', PURIFY_CONFIG);
  const base = sameOriginAddress(baseHref, win) ? `<base href="${escapeAttribute(baseHref)}">` : '';
  const policy = `<meta http-equiv="Content-Security-Policy" content="${sectionPolicy(win)}">${base}`;
  return (
    `<!DOCTYPE html>\n<html${rootIsHtml ? rootAttributes(root) : ''}><head>${policy}${headHtml}</head>` +
    `<body${rootAttributes(body)}>${bodyHtml}</body></html>`
  );
}

const XLINK_NS = 'http://www.w3.org/1999/xlink';

// Schemes the desktop opener may receive; anything else leading outside the book is dropped.
const OPENABLE_SCHEMES = new Set(['http:', 'https:', 'mailto:']);

/**
 * Where a link of a section leads: 'inside' (the book handles it), 'open' (an address for the
 * desktop opener) or 'drop' (nowhere: a script address or an unknown scheme).
 */
export function linkDisposition(href) {
  const text = String(href ?? '').trim();
  if (!text || text.startsWith('#')) return 'inside';
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(text);
  if (!scheme) return 'inside';
  // Anything else with a scheme is dropped, blob: included: the renderer turns the archive's
  // resources into blob: addresses, and one of them (an SVG, say) opened as a page in the frame
  // would run its script on the page's own origin. Links between sections never take that form.
  return OPENABLE_SCHEMES.has(`${scheme[1].toLowerCase()}:`) ? 'open' : 'drop';
}

// The link a click landed in: the nearest a or area with an address, HTML or SVG (where the
// address may be an xlink:href).
function linkOf(target) {
  for (let el = target; el && el.nodeType === 1; el = el.parentNode) {
    const name = String(el.localName || '').toLowerCase();
    if (name !== 'a' && name !== 'area') continue;
    const href = el.getAttribute('href') ?? el.getAttributeNS(XLINK_NS, 'href');
    if (href !== null && href !== undefined) return { element: el, href };
  }
  return null;
}

/**
 * Installs, once per section document, the click rule for links: outside addresses go to
 * `openUrl` and never load in the window; links inside the book go to `followInside(href)` when
 * given, else are left to the renderer.
 */
export function installLinkPolicy(doc, openUrl, followInside = null) {
  if (!doc || doc._tavroLinksBound) return;
  doc._tavroLinksBound = true;
  doc.addEventListener(
    'click',
    (event) => {
      const found = linkOf(event.target);
      if (!found) return;
      const { href } = found;
      const disposition = linkDisposition(href);
      if (disposition === 'inside' && !followInside) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      if (disposition === 'inside') {
        // An empty address leads nowhere, as in a browser.
        if (href.trim()) followInside(href.trim());
        return;
      }
      if (disposition === 'open') {
        Promise.resolve()
          .then(() => openUrl(href.trim()))
          .catch((err) => console.warn('could not open the link:', err));
      }
    },
    true,
  );
}
