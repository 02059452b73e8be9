// The text to read for what is on screen now: the EPUB section shown, the current PDF page without
// its header and footer bands, the page of the text viewer, or else words of the book's full text.
import { speechEnv } from './context.js';

/** A source counts only when its text is longer than this. */
export const MIN_SOURCE_LENGTH = 20;
/** Lines whose centre lies in the top or bottom band of this share of the page are left out. */
export const PDF_BAND = 0.07;
export const PDF_MIN_LINE_LENGTH = 3;
export const FALLBACK_WORDS_PER_PAGE = 600;
export const FALLBACK_WORD_COUNT = 1200;

const qualifies = (text) => text.length > MIN_SOURCE_LENGTH;

function epubSectionText(doc) {
  const frame = doc.getElementById('epub-container')?.querySelector('iframe');
  const body = frame?.contentDocument?.body;
  if (!body) return '';
  // The rendered text: style and script contents and hidden parts left out, blocks on own lines.
  return String(body.innerText ?? body.textContent ?? '').trim();
}

// Elements after which the page reads on as a new line or block: their text does not run into the
// next word ("CHAPTER I" + "It is…" must not read "IIt is…").
const BREAKING_ELEMENTS = new Set([
  'ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'BR', 'DD', 'DIV', 'DL', 'DT', 'FIGCAPTION', 'FIGURE',
  'FOOTER', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HEADER', 'HR', 'LI', 'OL', 'P', 'PRE', 'SECTION',
  'TABLE', 'TD', 'TH', 'TR', 'UL',
]);

/** True for the parts of the text viewer that are not the page's own text. */
export function isOutsidePageText(element) {
  return element.tagName === 'STYLE' || element.classList?.contains('txt-pg-nav');
}

/**
 * Calls `visit(textNode)` for each text node of the page in document order, and `breakAt()` where
 * a line or block ends, leaving out the page-navigation row and style elements.
 */
export function walkPageText(root, visit, breakAt = () => {}) {
  for (const node of Array.from(root.childNodes)) {
    if (node.nodeType === 3) {
      visit(node);
    } else if (node.nodeType === 1 && !isOutsidePageText(node)) {
      walkPageText(node, visit, breakAt);
      if (BREAKING_ELEMENTS.has(node.tagName)) breakAt();
    }
  }
}

/** The text of the viewer's page: its text nodes in order, a blank where a line or block ends. */
export function viewerText(viewer) {
  let text = '';
  const space = () => {
    if (text && !/\s$/.test(text)) text += ' ';
  };
  walkPageText(viewer, (node) => (text += node.nodeValue), space);
  return text.trim();
}

function isShown(element) {
  return Boolean(element) && element.style.display !== 'none';
}

/** Words of the full text: 1,200 from (page − 1) × 600; empty past the last word. */
export function fullTextWords(fullText, page) {
  const words = String(fullText ?? '').split(/\s+/).filter(Boolean);
  const start = Math.max(0, (Number(page) - 1) * FALLBACK_WORDS_PER_PAGE || 0);
  return words.slice(start, start + FALLBACK_WORD_COUNT).join(' ');
}

/** The reading-order text of one PDF page (1-based) without its header and footer bands. */
export function getPdfPageText(pageNum, doc = speechEnv().reader.pdfDoc) {
  if (!doc) return '';
  let page = null;
  let structured = null;
  try {
    page = doc.loadPage(pageNum - 1);
    const [, y0, , y1] = page.getBounds();
    const h = y1 - y0;
    const top = y0 + PDF_BAND * h;
    const bottom = y1 - PDF_BAND * h;
    structured = page.toStructuredText();
    const lines = [];
    let chars = null;
    structured.walk({
      beginLine(bbox) {
        const box = Array.isArray(bbox) ? bbox : [bbox?.x0, bbox?.y0, bbox?.x1, bbox?.y1];
        const centre = (box[1] + box[3]) / 2;
        chars = centre < top || centre > bottom ? null : [];
      },
      onChar(c) {
        chars?.push(c);
      },
      endLine() {
        const line = chars ? chars.join('').trim() : '';
        if (line.length >= PDF_MIN_LINE_LENGTH) lines.push(line);
        chars = null;
      },
    });
    return lines.join(' ');
  } catch (err) {
    speechEnv().warn('getPdfPageText failed:', err);
    return '';
  } finally {
    for (const object of [structured, page]) {
      try {
        object?.destroy();
      } catch {
        // released already
      }
    }
  }
}

/** The text to read for the current view, or ''. A failing source only passes to the next. */
export function ttsGetPageText() {
  const env = speechEnv();
  const doc = env.document;
  const reader = env.reader;
  try {
    const text = epubSectionText(doc);
    if (qualifies(text)) return text;
  } catch {
    // a section document that cannot be reached
  }
  if (reader.fileType === 'pdf' && reader.pdfDoc) {
    const text = getPdfPageText(reader.currentPage, reader.pdfDoc);
    if (qualifies(text)) return text;
  }
  try {
    const viewer = doc.getElementById('txt-viewer');
    if (isShown(viewer)) {
      const text = viewerText(viewer);
      if (qualifies(text)) return text;
    }
  } catch {
    // a damaged viewer
  }
  if (qualifies(String(reader.fullText ?? ''))) return fullTextWords(reader.fullText, reader.currentPage);
  return '';
}
