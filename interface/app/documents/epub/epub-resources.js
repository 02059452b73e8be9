// The resources a section shows, made from the book's own archive and nothing else. Every address
// in a section (images, media, stylesheets, SVG references, style attributes and style elements)
// is resolved inside the archive and replaced by a blob: address of that entry; a stylesheet is
// rewritten the same way before it gets its own. An address that names anything outside the
// archive (another host, another scheme) is removed, so a book cannot make the reader fetch
// anything or tell a third party that it was opened.

import { resolveArchivePath, relativeAddress } from './epub-paths.js';
import { withStandardProperties } from './epub-prefixed-css.js';
import { withAreaViewHeights } from './epub-view-units.js';

const MIME_BY_EXTENSION = Object.freeze({
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  gif: 'image/gif',
  webp: 'image/webp',
  avif: 'image/avif',
  svg: 'image/svg+xml',
  css: 'text/css',
  woff: 'font/woff',
  woff2: 'font/woff2',
  ttf: 'font/ttf',
  otf: 'font/otf',
  mp3: 'audio/mpeg',
  m4a: 'audio/mp4',
  mp4: 'video/mp4',
  ogg: 'audio/ogg',
  oga: 'audio/ogg',
  webm: 'video/webm',
});
const MAX_IMPORT_DEPTH = 4;
const NOWHERE = 'data:,';

/** The media type of an archive path by its extension ('' when unknown). */
export function mimeOfPath(path) {
  const ext = /\.([a-z0-9]+)$/i.exec(String(path ?? ''))?.[1]?.toLowerCase();
  return MIME_BY_EXTENSION[ext] ?? '';
}

const IMPORT_RULE = /@import\s+(?:url\(\s*(['"]?)([^'")]*)\1\s*\)|(['"])([^'"]*)\3)([^;]*);?/gi;
const URL_TOKEN = /url\(\s*(['"]?)([^'")]*?)\1\s*\)/gi;

async function replaceAsync(text, pattern, replacer) {
  const matches = [...text.matchAll(pattern)];
  const replacements = await Promise.all(matches.map((match) => replacer(match)));
  let out = '';
  let at = 0;
  matches.forEach((match, i) => {
    out += text.slice(at, match.index) + replacements[i];
    at = match.index + match[0].length;
  });
  return out + text.slice(at);
}

/**
 * The book's resources as blob: addresses, made once per archive path. `reader.readBytes(path)`
 * answers an entry's bytes (fonts already de-obfuscated) or rejects; `reader.has(path)` tells
 * whether the archive holds the entry; `reader.typeOf(path)` its manifest media type, if any;
 * `reader.drawableImage(path)`, when given, the path an image is drawn from (a fallback of one the
 * web view cannot draw).
 *
 * Stylesheets are resolved once per section (a scope): one that names itself, or a loop of them
 * (imports or addresses), is cut where the loop would close, not followed. What a cut sheet holds
 * depends on where its section entered the loop, so only sheets resolved without a cut are shared
 * by every section.
 */
export class SectionResources {
  constructor(reader, { URLClass = globalThis.URL, BlobClass = globalThis.Blob, onRefused = () => {} } = {}) {
    this.reader = reader;
    this.URL = URLClass;
    this.Blob = BlobClass;
    this.onRefused = onRefused;
    this.made = new Map();
    this.own = new Set();
    this.bookScope = this.sectionScope();
  }

  /**
   * A scope for one section's stylesheets: `sheets`, path → address promise; `waitsOn`, path →
   * the sheets it waits for while being made; `cut`, the sheets that lost a part to a loop.
   */
  sectionScope() {
    return { sheets: new Map(), waitsOn: new Map(), cut: new Set() };
  }

  /** True for an address this object made. */
  owns(url) {
    return this.own.has(url);
  }

  #remember(path, promise) {
    this.made.set(path, promise);
    promise.then((url) => url && this.own.add(url), () => {});
    return promise;
  }

  // True when the stylesheet `from` waiting for `path` would close a loop: `path` is `from`
  // itself, or is waiting (directly or through others) for `from`.
  static #closesLoop(scope, path, from) {
    const stack = [path];
    const visited = new Set();
    while (stack.length) {
      const at = stack.pop();
      if (at === from) return true;
      if (visited.has(at)) continue;
      visited.add(at);
      for (const next of scope.waitsOn.get(at) ?? []) stack.push(next);
    }
    return false;
  }

  /**
   * The blob: address of the entry at `path`, or null when it is absent or refused. `fromSheet`
   * is the stylesheet that names it, when one does: a stylesheet that would wait for itself,
   * directly or round a loop, gets null instead of waiting for ever.
   */
  url(asked, fromSheet = null, depth = 0, scope = this.bookScope) {
    // An image in a format the web view cannot draw is drawn from its manifest fallback.
    const path = asked && this.reader.drawableImage ? this.reader.drawableImage(asked) : asked;
    if (!path || !this.reader.has(path)) return Promise.resolve(null);
    const type = this.reader.typeOf(path) || mimeOfPath(path);
    if (type === 'text/css') return this.#sheetUrl(path, fromSheet, depth, scope);
    const known = this.made.get(path);
    if (known) return known;
    return this.#remember(
      path,
      this.reader.readBytes(path).then(
        (bytes) => this.URL.createObjectURL(new this.Blob([bytes], { type: type || 'application/octet-stream' })),
        (err) => {
          this.onRefused(err);
          return null;
        },
      ),
    );
  }

  async #sheetUrl(path, fromSheet, depth, scope) {
    if (fromSheet) {
      if (SectionResources.#closesLoop(scope, path, fromSheet)) {
        scope.cut.add(fromSheet);
        return null;
      }
      scope.waitsOn.get(fromSheet)?.add(path);
    }
    const url = await this.cssUrl(path, depth, scope);
    // A sheet resolved with a cut makes every sheet that holds it depend on the section too.
    if (fromSheet && scope.cut.has(path)) scope.cut.add(fromSheet);
    return url;
  }

  /** The blob: address of the stylesheet at `path`, its own addresses rewritten first. */
  cssUrl(path, depth = 0, scope = this.bookScope) {
    const known = this.made.get(path) ?? scope.sheets.get(path);
    if (known) return known;
    scope.waitsOn.set(path, new Set());
    const made = this.reader
      .readBytes(path)
      .then((bytes) => this.rewriteCss(new TextDecoder('utf-8').decode(bytes), path, depth + 1, path, scope))
      .then(
        (css) => this.URL.createObjectURL(new this.Blob([css], { type: 'text/css' })),
        (err) => {
          this.onRefused(err);
          return null;
        },
      )
      .then((url) => {
        scope.waitsOn.delete(path);
        if (url) this.own.add(url);
        // Resolved without a cut: the same for every section.
        if (!scope.cut.has(path) && !this.made.has(path)) this.made.set(path, Promise.resolve(url));
        return url;
      });
    scope.sheets.set(path, made);
    return made;
  }

  /**
   * A stylesheet's text with every import and address pointing at the archive's own entries, and
   * EPUB 3's prefixed properties given their standard forms, and its viewport heights measured on
   * the reading area. `sheet` is the archive path of the stylesheet this text is (none for a
   * section's own styles); `scope` the section's.
   */
  async rewriteCss(css, fromPath, depth = 0, sheet = null, scope = this.bookScope) {
    const text = withAreaViewHeights(withStandardProperties(css));
    const imported = await replaceAsync(text, IMPORT_RULE, async (match) => {
      const ref = match[2] ?? match[4] ?? '';
      const path = resolveArchivePath(ref, fromPath);
      // A chain too deep, or an import that would close a loop, stops here.
      if (!path || depth > MAX_IMPORT_DEPTH || !this.reader.has(path)) return '';
      const url = await this.url(path, sheet, depth, scope);
      return url ? `@import url("${url}")${match[5]};` : '';
    });
    return replaceAsync(imported, URL_TOKEN, async (match) => {
      const ref = match[2].trim();
      if (ref.startsWith('#') || /^data:/i.test(ref) || this.owns(ref)) return match[0];
      const url = await this.url(resolveArchivePath(ref, fromPath), sheet, depth, scope);
      return `url("${url ?? NOWHERE}")`;
    });
  }

  /** Revokes every address made. */
  revokeAll() {
    for (const url of this.own) this.URL.revokeObjectURL(url);
    this.own.clear();
    this.made.clear();
  }
}

// Elements and the attributes of theirs that load something.
const LOADING_ATTRIBUTES = Object.freeze({
  img: ['src', 'srcset'],
  source: ['src', 'srcset'],
  audio: ['src'],
  video: ['src', 'poster'],
  track: ['src'],
  input: ['src'],
  embed: ['src'],
  object: ['data'],
  iframe: ['src'],
  script: ['src'],
  link: ['href'],
  image: ['href'],
  use: ['href'],
  feimage: ['href'],
  body: ['background'],
  table: ['background'],
  td: ['background'],
  th: ['background'],
});

async function rewriteOne(ref, fromPath, resources, fragmentsStay, scope) {
  const text = String(ref ?? '').trim();
  if (fragmentsStay && text.startsWith('#')) return text;
  if (/^data:/i.test(text)) return text;
  if (resources.owns(text)) return text;
  return resources.url(resolveArchivePath(text, fromPath), null, 0, scope);
}

async function rewriteSrcset(value, fromPath, resources, scope) {
  const candidates = String(value ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter(Boolean);
  const out = [];
  for (const candidate of candidates) {
    const [ref, ...descriptor] = candidate.split(/\s+/);
    const url = await rewriteOne(ref, fromPath, resources, false, scope);
    if (url) out.push([url, ...descriptor].join(' '));
  }
  return out.join(', ');
}

/**
 * Rewrites, in place, every loading address of the section document `doc` (the file at
 * `fromPath` in the archive) to the archive's own blob: addresses; addresses outside the archive
 * are removed. Links (`a`, `area`) are left for the link rule.
 */
export async function rewriteSectionResources(doc, fromPath, resources) {
  const jobs = [];
  const scope = resources.sectionScope();
  for (const element of Array.from(doc.getElementsByTagName('*'))) {
    const name = String(element.localName || '').toLowerCase();
    const wanted = LOADING_ATTRIBUTES[name];
    for (const attr of Array.from(element.attributes)) {
      const local = String(attr.localName || attr.name).toLowerCase();
      if (local === 'style') {
        jobs.push(resources.rewriteCss(attr.value, fromPath, 0, null, scope).then((css) => element.setAttribute(attr.name, css)));
        continue;
      }
      if (!wanted?.includes(local)) continue;
      if (name === 'link') {
        const rel = (element.getAttribute('rel') || '').toLowerCase().split(/\s+/);
        if (!rel.includes('stylesheet')) {
          element.removeAttributeNode(attr);
          continue;
        }
      }
      const job = local === 'srcset' ? rewriteSrcset(attr.value, fromPath, resources, scope) : rewriteOne(attr.value, fromPath, resources, name === 'use' || name === 'feimage', scope);
      jobs.push(
        job.then((url) => {
          if (url) attr.value = url;
          else element.removeAttributeNode(attr);
        }),
      );
    }
    if (name === 'style') {
      jobs.push(resources.rewriteCss(element.textContent, fromPath, 0, null, scope).then((css) => {
        element.textContent = css;
      }));
    }
  }
  await Promise.all(jobs);
  return doc;
}

/** A section made for an image item: the image alone, addressed from the item's own path. */
export function imagePageMarkup(imagePath, fromPath = imagePath) {
  const src = relativeAddress(fromPath, imagePath);
  return `<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title></title></head><body><div style="text-align: center"><img src="${src}" alt="" style="max-width: 100%; height: auto"/></div></body></html>`;
}
