// The resources a section shows, made from the book's own archive and nothing else. Every address
// in a section (images, media, stylesheets, SVG references, style attributes and style elements)
// is resolved inside the archive and replaced by a blob: address of that entry; a stylesheet is
// rewritten the same way before it gets its own. An address that names anything outside the
// archive (another host, another scheme) is removed, so a book cannot make the reader fetch
// anything or tell a third party that it was opened.

import { resolveArchivePath, relativeAddress } from './epub-paths.js';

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
 * whether the archive holds the entry; `reader.typeOf(path)` its manifest media type, if any.
 */
export class SectionResources {
  constructor(reader, { URLClass = globalThis.URL, BlobClass = globalThis.Blob, onRefused = () => {} } = {}) {
    this.reader = reader;
    this.URL = URLClass;
    this.Blob = BlobClass;
    this.onRefused = onRefused;
    this.made = new Map();
    this.own = new Set();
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

  /** The blob: address of the entry at `path`, or null when it is absent or refused. */
  url(path) {
    if (!path || !this.reader.has(path)) return Promise.resolve(null);
    const known = this.made.get(path);
    if (known) return known;
    const type = this.reader.typeOf(path) || mimeOfPath(path);
    if (type === 'text/css') return this.cssUrl(path, 0, new Set());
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

  /** The blob: address of the stylesheet at `path`, its own addresses rewritten first. */
  cssUrl(path, depth = 0, seen = new Set()) {
    const known = this.made.get(path);
    if (known) return known;
    const made = this.reader
      .readBytes(path)
      .then((bytes) => this.rewriteCss(new TextDecoder('utf-8').decode(bytes), path, depth + 1, new Set([...seen, path])))
      .then(
        (css) => this.URL.createObjectURL(new this.Blob([css], { type: 'text/css' })),
        (err) => {
          this.onRefused(err);
          return null;
        },
      );
    return this.#remember(path, made);
  }

  /** A stylesheet's text with every import and address pointing at the archive's own entries. */
  async rewriteCss(css, fromPath, depth = 0, seen = new Set()) {
    const text = String(css ?? '');
    const imported = await replaceAsync(text, IMPORT_RULE, async (match) => {
      const ref = match[2] ?? match[4] ?? '';
      const path = resolveArchivePath(ref, fromPath);
      // A stylesheet importing itself, or a chain too deep, stops here.
      if (!path || seen.has(path) || depth > MAX_IMPORT_DEPTH || !this.reader.has(path)) return '';
      const url = await this.cssUrl(path, depth, seen);
      return url ? `@import url("${url}")${match[5]};` : '';
    });
    return replaceAsync(imported, URL_TOKEN, async (match) => {
      const ref = match[2].trim();
      if (ref.startsWith('#') || /^data:/i.test(ref) || this.owns(ref)) return match[0];
      const url = await this.url(resolveArchivePath(ref, fromPath));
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

async function rewriteOne(ref, fromPath, resources, fragmentsStay) {
  const text = String(ref ?? '').trim();
  if (fragmentsStay && text.startsWith('#')) return text;
  if (/^data:/i.test(text)) return text;
  if (resources.owns(text)) return text;
  return resources.url(resolveArchivePath(text, fromPath));
}

async function rewriteSrcset(value, fromPath, resources) {
  const candidates = String(value ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter(Boolean);
  const out = [];
  for (const candidate of candidates) {
    const [ref, ...descriptor] = candidate.split(/\s+/);
    const url = await rewriteOne(ref, fromPath, resources, false);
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
  for (const element of Array.from(doc.getElementsByTagName('*'))) {
    const name = String(element.localName || '').toLowerCase();
    const wanted = LOADING_ATTRIBUTES[name];
    for (const attr of Array.from(element.attributes)) {
      const local = String(attr.localName || attr.name).toLowerCase();
      if (local === 'style') {
        jobs.push(resources.rewriteCss(attr.value, fromPath).then((css) => element.setAttribute(attr.name, css)));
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
      const job = local === 'srcset' ? rewriteSrcset(attr.value, fromPath, resources) : rewriteOne(attr.value, fromPath, resources, name === 'use' || name === 'feimage');
      jobs.push(
        job.then((url) => {
          if (url) attr.value = url;
          else element.removeAttributeNode(attr);
        }),
      );
    }
    if (name === 'style') {
      jobs.push(resources.rewriteCss(element.textContent, fromPath).then((css) => {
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
