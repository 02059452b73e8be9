// FictionBook 2 (FB2): an XML file whose <description> carries the title and whose <body>
// elements hold nested <section>s of <title>s and paragraphs. The text walk takes every title and
// every paragraph once, in document order; the <binary> elements (base64 images) are outside the
// bodies and never reach the text.

import { decodeMarkupBytes } from '../text/markup-encoding.js';
import { declaresDocumentType, parseXmlGuarded } from '../text/xml-entity-guard.js';

// A DTD is where entities are declared (nested ones expand a few kilobytes into gigabytes, external
// ones name files to read); FictionBook needs none, so any document type declaration is refused.
export { declaresDocumentType };

export const NOT_FB2_MESSAGE = 'not a valid FB2 (XML) file';
export const DTD_MESSAGE = 'the file declares a document type (DTD) of its own, which FB2 books never need; it was not read';

/** Why an FB2 file cannot be read; shown after "FB2 error: ". */
export class Fb2Error extends Error {
  constructor(message) {
    super(message);
    this.name = 'Fb2Error';
  }
}

// The five XML entities need no declaration; FB2 makers often write HTML ones without a DTD.
const XML_ENTITIES = new Set(['amp', 'lt', 'gt', 'quot', 'apos']);
const COMMON_HTML_ENTITIES = Object.freeze({
  nbsp: 0xa0, shy: 0xad, ndash: 0x2013, mdash: 0x2014, hellip: 0x2026, laquo: 0xab, raquo: 0xbb,
  lsquo: 0x2018, rsquo: 0x2019, ldquo: 0x201c, rdquo: 0x201d, bdquo: 0x201e, sbquo: 0x201a,
  copy: 0xa9, reg: 0xae, trade: 0x2122, deg: 0xb0, middot: 0xb7, bull: 0x2022, thinsp: 0x2009,
  ensp: 0x2002, emsp: 0x2003, times: 0xd7, sect: 0xa7, para: 0xb6, euro: 0x20ac, minus: 0x2212,
});

// Paragraph-like elements: each one's text is taken whole, once.
const PARAGRAPHS = new Set(['p', 'v', 'subtitle', 'text-author', 'td', 'th']);

function isParseError(doc) {
  const root = doc?.documentElement;
  if (!root) return true;
  if (root.localName === 'parsererror' || root.nodeName === 'parsererror') return true;
  return doc.getElementsByTagName('parsererror').length > 0;
}

function parseXml(text, DOMParserClass) {
  const doc = parseXmlGuarded(text, 'application/xml', { DOMParserClass });
  return isParseError(doc) ? null : doc;
}

// The character a named HTML entity stands for, asked of the page's HTML parser; null if none.
function htmlEntityText(name, DOMParserClass) {
  if (Object.hasOwn(COMMON_HTML_ENTITIES, name)) return String.fromCodePoint(COMMON_HTML_ENTITIES[name]);
  try {
    const doc = new DOMParserClass().parseFromString(`<!doctype html><body>&${name};`, 'text/html');
    const text = doc.body?.textContent ?? '';
    return text && text !== `&${name};` ? text : null;
  } catch {
    return null;
  }
}

/** Replaces entities the XML parser does not know by character references (or escapes them). */
export function resolveUndeclaredEntities(text, DOMParserClass = globalThis.DOMParser) {
  const cache = new Map();
  return text.replace(/&([A-Za-z][A-Za-z0-9]*);/g, (whole, name) => {
    if (XML_ENTITIES.has(name)) return whole;
    if (!cache.has(name)) cache.set(name, htmlEntityText(name, DOMParserClass));
    const value = cache.get(name);
    if (value === null) return `&amp;${name};`;
    return Array.from(value, (ch) => `&#${ch.codePointAt(0)};`).join('');
  });
}

/** The parsed document of FB2 bytes; throws an Fb2Error when they are not XML or declare a DTD. */
export function parseFb2(bytes, DOMParserClass = globalThis.DOMParser) {
  const text = decodeMarkupBytes(bytes, { declarations: 'xml' });
  if (declaresDocumentType(text)) throw new Fb2Error(DTD_MESSAGE);
  const doc = parseXml(text, DOMParserClass) ?? parseXml(resolveUndeclaredEntities(text, DOMParserClass), DOMParserClass);
  if (!doc) throw new Fb2Error(NOT_FB2_MESSAGE);
  return doc;
}

// By local name, whatever namespace (or none) the maker used.
function byLocalName(root, name) {
  return Array.from(root.querySelectorAll('*')).filter((el) => el.localName === name);
}

const squash = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();

/** The title: the first book-title, else the first paragraph directly inside a title. */
export function fb2Title(doc) {
  const bookTitle = squash(byLocalName(doc, 'book-title')[0]?.textContent);
  if (bookTitle) return bookTitle;
  for (const title of byLocalName(doc, 'title')) {
    const p = Array.from(title.children ?? []).find((child) => child.localName === 'p');
    const text = squash(p?.textContent);
    if (text) return text;
  }
  return '';
}

function titleText(title) {
  const lines = Array.from(title.children ?? [])
    .filter((child) => child.localName === 'p')
    .map((p) => squash(p.textContent))
    .filter(Boolean);
  return lines.length ? lines.join(' ') : squash(title.textContent);
}

function walk(node, out) {
  for (const child of Array.from(node.children ?? [])) {
    const name = child.localName;
    if (name === 'title') {
      const text = titleText(child);
      if (text) out.push(`\n${text}\n\n`);
    } else if (PARAGRAPHS.has(name)) {
      const text = squash(child.textContent);
      if (text) out.push(`${text}\n\n`);
    } else if (name !== 'binary') {
      walk(child, out);
    }
  }
}

/** The reading text: the title, then every body's titles and paragraphs, each once, in order. */
export function fb2Text(doc, title = fb2Title(doc)) {
  const out = [];
  if (title) out.push(`${title}\n\n`);
  for (const body of byLocalName(doc, 'body')) walk(body, out);
  const text = out.join('');
  if (text.trim() && out.length > (title ? 1 : 0)) return text.trim();
  // No bodies worth the name: whatever text the document holds, its images excepted.
  const rest = Array.from(doc.documentElement?.children ?? [])
    .filter((child) => child.localName !== 'binary')
    .map((child) => squash(child.textContent))
    .filter(Boolean);
  return rest.join('\n\n') || text.trim();
}

/** Title and text of FB2 bytes; throws an Fb2Error for a file that is not XML. */
export function readFb2(bytes, DOMParserClass = globalThis.DOMParser) {
  const doc = parseFb2(bytes, DOMParserClass);
  const title = fb2Title(doc);
  return { title, text: fb2Text(doc, title) };
}
