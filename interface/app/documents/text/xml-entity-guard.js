// One look at the prolog of an XML document before any XML parser sees it. A document type
// declaration is where entities are declared: nested ones expand a few kilobytes into gigabytes
// inside the parser (which then holds the page's only script thread), external ones name files
// to read. Books never need entities of their own, so a document that declares any is refused
// unparsed. The scan reads the prolog only: a "<!DOCTYPE" in the text or in a comment after the
// root element is text. Every XML the reader parses goes through `parseXmlGuarded` below.

/** Why a document was refused; the callers put it behind their own prefix. */
export const OWN_ENTITIES_MESSAGE = 'declares entities of its own (a DTD); it was not read';

/** A document refused for the entities it declares. */
export class XmlEntityError extends Error {
  constructor(what = 'the document') {
    super(`${what} ${OWN_ENTITIES_MESSAGE}`);
    this.name = 'XmlEntityError';
  }
}

function skipPast(text, from, end) {
  const at = text.indexOf(end, from);
  return at < 0 ? text.length : at + end.length;
}

function isSpace(c) {
  return c === ' ' || c === '\t' || c === '\n' || c === '\r';
}

/** Where the document type declaration begins (after whitespace, declarations, comments), or -1. */
function doctypeStart(text) {
  let i = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  while (i < text.length) {
    if (isSpace(text[i])) i += 1;
    else if (text.startsWith('<?', i)) i = skipPast(text, i + 2, '?>');
    else if (text.startsWith('<!--', i)) i = skipPast(text, i + 4, '-->');
    else return text.slice(i, i + 9).toUpperCase() === '<!DOCTYPE' ? i : -1;
  }
  return -1;
}

/**
 * The internal subset (the part in square brackets) of the document type declaration: '' for a
 * declaration without one, null for a document without a declaration. Quoted names and, inside
 * the subset, quoted values and comments are stepped over, so a bracket in them ends nothing.
 * An unclosed subset runs to the end of the text.
 */
export function internalSubset(text) {
  const source = String(text ?? '');
  const start = doctypeStart(source);
  if (start < 0) return null;
  let i = start + 9;
  while (i < source.length) {
    const c = source[i];
    if (c === '"' || c === "'") i = skipPast(source, i + 1, c);
    else if (c === '>') return '';
    else if (c === '[') break;
    else i += 1;
  }
  // The subset's text without its comments.
  const parts = [];
  let from = i + 1;
  for (i = from; i < source.length; ) {
    const c = source[i];
    if (c === '"' || c === "'") i = skipPast(source, i + 1, c);
    else if (source.startsWith('<!--', i)) {
      parts.push(source.slice(from, i));
      i = skipPast(source, i + 4, '-->');
      from = i;
    } else if (c === ']') break;
    else i += 1;
  }
  parts.push(source.slice(from, i));
  return parts.join('');
}

/**
 * Where the document type declaration begins and ends (`{ start, end, subset }`, end just past
 * its ">", subset whether it holds an internal subset), or null for a document without one or
 * with one that never closes. Quoted names and, inside the
 * subset, quoted values and comments are stepped over, so a ">" in them ends nothing.
 */
export function documentTypeSpan(text) {
  const source = String(text ?? '');
  const start = doctypeStart(source);
  if (start < 0) return null;
  let inSubset = false;
  let subset = false;
  for (let i = start + 9; i < source.length; ) {
    const c = source[i];
    if (c === '"' || c === "'") i = skipPast(source, i + 1, c);
    else if (inSubset && source.startsWith('<!--', i)) i = skipPast(source, i + 4, '-->');
    else if (c === '>' && !inSubset) return { start, end: i + 1, subset };
    else {
      if (c === '[') inSubset = subset = true;
      else if (c === ']') inSubset = false;
      i += 1;
    }
  }
  return null;
}

/** Whether the document has a document type declaration at all (FB2 books never need one). */
export function declaresDocumentType(text) {
  return internalSubset(text) !== null;
}

/** Whether the document declares entities of its own: an internal subset with an entity declaration. */
export function declaresOwnEntities(text) {
  const subset = internalSubset(text);
  return Boolean(subset) && /<!ENTITY/i.test(subset);
}

/** Throws an XmlEntityError naming `what` when the document declares entities of its own. */
export function refuseOwnEntities(text, what) {
  if (declaresOwnEntities(text)) throw new XmlEntityError(what);
}

/**
 * The reader's one way into an XML parser: `text` parsed as `type` (an XML type) by a new
 * `DOMParserClass`, once the guard has let it pass. A document that declares entities of its own
 * never reaches the parser: an XmlEntityError naming `what` is thrown instead.
 */
export function parseXmlGuarded(text, type, { what, DOMParserClass = globalThis.DOMParser } = {}) {
  refuseOwnEntities(text, what);
  return new DOMParserClass().parseFromString(text, type);
}
