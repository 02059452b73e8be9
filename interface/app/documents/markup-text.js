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

function collect(node, out, preformatted = false) {
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (child.nodeType === 3) {
      // Preformatted text keeps its lines (blank runs become one blank line at the end).
      out.push(preformatted ? child.data.replace(/\r\n?/g, '\n') : child.data.replace(/\s+/g, ' '));
      continue;
    }
    if (child.nodeType !== 1) continue;
    const name = String(child.localName || child.nodeName || '').toLowerCase();
    if (SKIPPED.has(name)) continue;
    if (name === 'br') {
      out.push('\n');
      continue;
    }
    const block = BLOCKS.has(name);
    if (block) out.push('\n\n');
    else if (CELLS.has(name)) out.push(' ');
    collect(child, out, preformatted || name === 'pre');
    if (block) out.push('\n\n');
  }
}

/** Plain text of a parsed node (a body, a fragment): paragraphs split by blank lines. */
export function markupText(root) {
  if (!root) return '';
  const out = [];
  collect(root, out);
  return out
    .join('')
    .replace(/[ \t\u00a0]*\n[ \t\u00a0]*/g, '\n')
    .replace(/\n{3,}/g, '\n\n')
    .replace(/[ \t]{2,}/g, ' ')
    .trim();
}

/** Plain text of an HTML string, parsed by the page's HTML parser. */
export function htmlToText(html, DOMParserClass = globalThis.DOMParser) {
  const doc = new DOMParserClass().parseFromString(String(html ?? ''), 'text/html');
  return markupText(doc.body);
}
