// The reading text of book markup: block elements become paragraphs (a blank line between them)
// and line breaks stay line breaks, so that a paragraph's last sentence never runs into the next
// one ("end.Next"). Script and style contents are not text.

const BLOCKS = new Set([
  'address', 'article', 'aside', 'blockquote', 'center', 'dd', 'div', 'dl', 'dt', 'figcaption', 'figure',
  'footer', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'header', 'hr', 'li', 'main', 'nav', 'ol', 'p', 'pre',
  'section', 'table', 'tr', 'ul', 'caption', 'mbp:pagebreak', 'body',
]);
const SKIPPED = new Set(['script', 'style', 'noscript', 'template', 'head', 'title']);
const CELLS = new Set(['td', 'th']);

function collectNode(child, out, preformatted) {
  if (child.nodeType === 3) {
    // Preformatted text keeps its lines (blank runs become one blank line at the end).
    out.push(preformatted ? child.data.replace(/\r\n?/g, '\n') : child.data.replace(/\s+/g, ' '));
    return;
  }
  if (child.nodeType !== 1) return;
  const name = String(child.localName || child.nodeName || '').toLowerCase();
  if (SKIPPED.has(name)) return;
  if (name === 'br') {
    out.push('\n');
    return;
  }
  const block = BLOCKS.has(name);
  if (block) out.push('\n\n');
  else if (CELLS.has(name)) out.push(' ');
  collect(child, out, preformatted || name === 'pre');
  if (block) out.push('\n\n');
}

function collect(node, out, preformatted = false) {
  for (let child = node.firstChild; child; child = child.nextSibling) collectNode(child, out, preformatted);
}

function finishText(out) {
  return out
    .join('')
    .replace(/[ \t\u00a0]*\n[ \t\u00a0]*/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/[ \t]{2,}/g, ' ')
    .trim();
}

/**
 * The same text gathered a top-level node at a time (`add` each child of the root in order, then
 * `text()`), so a long book's text can be taken in pieces between other work.
 */
export function markupTextCollector() {
  const out = [];
  return {
    add(node) {
      collectNode(node, out, false);
    },
    text: () => finishText(out),
  };
}

/** Plain text of a parsed node (a body, a fragment): paragraphs split by blank lines. */
export function markupText(root) {
  if (!root) return '';
  const out = [];
  collect(root, out);
  return finishText(out);
}

/** Plain text of an HTML string, parsed by the page's HTML parser. */
export function htmlToText(html, DOMParserClass = globalThis.DOMParser) {
  const doc = new DOMParserClass().parseFromString(String(html ?? ''), 'text/html');
  return markupText(doc.body);
}
