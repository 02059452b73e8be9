// The page that shows a place in the book's whole text, found from the book's own text positions:
// a PDF's page offsets, the start of each EPUB section's text, the text pages' own stretches of
// the text. A page worked out in proportion to the text's length can sit several pages away from
// the place (pages hold more or less text), so that is only the answer when nothing better is known.

import { state, isTextPaged } from '../shell/state.js';
import { lastStartAtOrBefore, pdfPageOfOffset, proportionalPage } from './places.js';

/** The index into `starts` ([{ start }] in text order) of the part that holds offset `pos`. */
export function partOfOffset(pos, starts) {
  return lastStartAtOrBefore(pos, starts.length, (i) => starts[i].start);
}

// Plain text pages are consecutive stretches of the book's text: where each one starts, or null
// when the pages are not the text's own (markup pages, or a text that changed since).
const plainStartsOf = new WeakMap();

export function plainPageStarts(pages, text) {
  if (!Array.isArray(pages) || !pages.length) return null;
  const known = plainStartsOf.get(pages);
  if (known && known.text === text) return known.starts;
  let starts = [];
  let at = 0;
  for (const page of pages) {
    if (page?.type !== 'txt' || typeof page.text !== 'string' || !text.startsWith(page.text, at)) {
      starts = null;
      break;
    }
    starts.push({ start: at });
    at += page.text.length;
  }
  plainStartsOf.set(pages, { text, starts });
  return starts;
}

const HTML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ' };

/** Text for comparing places: tags and every white space left out, entities read, lower case. */
export function comparable(markupOrText) {
  return String(markupOrText ?? '')
    .replace(/<[^>]*>/g, '')
    .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (whole, name) => {
      if (name[0] === '#') {
        const code = name[1] === 'x' || name[1] === 'X' ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
        return Number.isFinite(code) && code >= 0 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
      }
      return HTML_ENTITIES[name.toLowerCase()] ?? whole;
    })
    .replace(/\s+/g, '')
    .toLowerCase();
}

const comparableOf = new WeakMap();

function comparablePages(pages) {
  let texts = comparableOf.get(pages);
  if (!texts) {
    texts = pages.map((page) => comparable(page?.type === 'html' ? page.html : page?.text));
    comparableOf.set(pages, texts);
  }
  return texts;
}

// The stretch of the text around a place that a page holding the place holds as well: inside the
// place's own line (a markup page holds whole paragraphs), a few words either side.
const AROUND_CHARS = 40;

export function snippetAround(text, start, end) {
  const lineStart = text.lastIndexOf('\n', start - 1) + 1;
  const lineEnd = text.indexOf('\n', end);
  return text.slice(Math.max(lineStart, start - AROUND_CHARS), Math.min(lineEnd === -1 ? text.length : lineEnd, end + AROUND_CHARS));
}

/**
 * The page among `pages` whose text holds `snippet`, the one nearest to `estimate` when several
 * do; null when none does.
 */
export function pageHoldingSnippet(snippet, pages, estimate) {
  const wanted = comparable(snippet);
  if (!wanted || !Array.isArray(pages) || !pages.length) return null;
  const texts = comparablePages(pages);
  let best = null;
  texts.forEach((pageText, i) => {
    if (!pageText.includes(wanted)) return;
    if (best === null || Math.abs(i + 1 - estimate) < Math.abs(best - estimate)) best = i + 1;
  });
  return best;
}

/** The spine position of the EPUB section whose text holds offset `pos`, or null when unknown. */
export function epubSectionOfPlace(pos, s = state) {
  const sections = s._sectionStarts;
  if (sections?.text !== s.fullText || !sections.starts?.length) return null;
  return sections.starts[partOfOffset(pos, sections.starts)].index;
}

/**
 * The page (1-based; for an EPUB the spine position plus one) that shows the place [pos, end) of
 * the whole text, else the proportional estimate (null for a book without pages).
 */
export function pageOfPlace(pos, end = pos, s = state) {
  const text = String(s.fullText ?? '');
  const estimate = proportionalPage(pos, text.length, s.totalPages);
  if (s.fileType === 'pdf' && Array.isArray(s.pdfPageOffsets) && s.pdfPageOffsets.length) {
    return pdfPageOfOffset(pos, s.pdfPageOffsets);
  }
  if (s.fileType === 'epub') {
    const index = epubSectionOfPlace(pos, s);
    return index === null ? estimate : index + 1;
  }
  if (isTextPaged(s) && Array.isArray(s.txtPages) && s.txtPages.length) {
    const starts = plainPageStarts(s.txtPages, text);
    if (starts) return partOfOffset(pos, starts) + 1;
    const fallback = Math.min(estimate ?? 1, s.txtPages.length);
    return pageHoldingSnippet(snippetAround(text, pos, end), s.txtPages, fallback) ?? fallback;
  }
  return estimate;
}
