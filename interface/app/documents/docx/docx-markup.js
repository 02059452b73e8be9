// The converted markup of a Word document, made safe and taken apart in pieces: a long book's
// markup sanitised and parsed in one go holds the page's thread for a long stretch, so it is cut
// between its top-level elements into runs of about 64 KB, and each run is sanitised, then parsed
// once for its top-level elements and its headings, with the thread given back in between.
//
// Cutting is sound because the converter writes well-formed markup: every element closed, "<"
// only ever opening a tag (text and attribute values carry it escaped), so a run of whole
// top-level elements parses, alone, into the same elements as within the whole. Markup that does
// not look like that (a comment, a script, a stray tag) is handled whole, in one piece.

import { yieldToEventLoop } from '../../analysis/scheduler.js';

export const MARKUP_RUN_CHARS = 64 * 1024;

// Elements without a closing tag in HTML; the converter writes them as <br />, but a run ends at
// the same place either way.
const VOID_ELEMENTS = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const TAG = /<(\/?)([a-zA-Z][a-zA-Z0-9-]*)(?:\s[^<>]*)?>/y;
// Elements whose content the parser reads as raw text, and markup other than tags: whole only.
const NOT_CUTTABLE = /<!|<\?|<(?:script|style|textarea|title|xmp|iframe|noembed|noframes|noscript|plaintext|template|svg|math)\b/i;

/**
 * The markup cut into runs of whole top-level elements, each about `runChars` long (a longer
 * element is a run of its own); null when it cannot be cut safely.
 * @param {string} html
 */
export function cutIntoRuns(html, runChars = MARKUP_RUN_CHARS) {
  const source = String(html ?? '');
  if (NOT_CUTTABLE.test(source)) return null;
  const runs = [];
  const open = [];
  let runStart = 0;
  let at = source.indexOf('<');
  while (at >= 0) {
    TAG.lastIndex = at;
    const tag = TAG.exec(source);
    if (!tag) return null;
    const [whole, closing, rawName] = tag;
    const name = rawName.toLowerCase();
    const end = at + whole.length;
    if (closing) {
      if (open.pop() !== name) return null;
    } else if (!VOID_ELEMENTS.has(name) && !whole.endsWith('/>')) {
      open.push(name);
    } else if (whole.endsWith('/>') && !VOID_ELEMENTS.has(name)) {
      return null; // "<p />" opens an element in HTML: not what it looks like
    }
    if (open.length === 0 && end - runStart >= runChars) {
      runs.push(source.slice(runStart, end));
      runStart = end;
    }
    at = source.indexOf('<', end);
  }
  if (open.length > 0) return null;
  if (runStart < source.length) runs.push(source.slice(runStart));
  return runs;
}

function parseRun(markup, DOMParserClass) {
  const doc = new DOMParserClass().parseFromString(markup, 'text/html');
  return {
    elements: Array.from(doc.body.children, (element) => element.outerHTML),
    headings: Array.from(doc.querySelectorAll('h1, h2, h3'), (heading) => heading.textContent ?? ''),
  };
}

/**
 * The sanitised markup (`html`, as `sanitize(whole markup)` gives it), the outer markup of its
 * top-level elements (`elements`) and the texts of its h1–h3 headings in document order
 * (`headings`); null when `sanitize` gives nothing. `sanitize` is called once per run;
 * `yieldFn` gives the thread back between runs.
 * @param {string} html
 * @param {(markup: string) => string|null} sanitize
 * @param {{ yieldFn?: () => Promise<void>, DOMParserClass?: typeof DOMParser, runChars?: number }} [options]
 */
export async function sanitizeInRuns(html, sanitize, { yieldFn = yieldToEventLoop, DOMParserClass = globalThis.DOMParser, runChars } = {}) {
  if (!html) return null;
  const runs = cutIntoRuns(html, runChars) ?? [String(html)];
  const clean = [];
  const elements = [];
  const headings = [];
  for (let i = 0; i < runs.length; i++) {
    if (i > 0) await yieldFn();
    const safe = sanitize(runs[i]);
    if (safe === null || safe === undefined) return null;
    clean.push(safe);
    const parsed = parseRun(safe, DOMParserClass);
    for (const element of parsed.elements) elements.push(element);
    for (const heading of parsed.headings) headings.push(heading);
  }
  return { html: clean.join(''), elements, headings };
}
