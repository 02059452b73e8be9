// Cuts a text-shown document into the pages of the text viewer: plain text into pages of 600
// words with its whitespace exactly as in the source, converted DOCX markup into pages of 8
// top-level elements. Pages are rebuilt on every open; nothing here is stored.

import { state } from '../shell/state.js';

export const TXT_WORDS_PER_PAGE = 600;
export const MARKUP_ELEMENTS_PER_PAGE = 8;

function plainPage(text) {
  return { type: 'txt', html: null, text };
}

function markupPage(html) {
  return { type: 'html', html };
}

/**
 * Plain pages. Each page is a slice of the source: a page closes right after its 600th word, so
 * the whitespace that follows begins the next page. A trailing remainder of whitespace only is
 * dropped; a text without any page (empty or all whitespace) gives one page holding it whole.
 */
export function paginatePlainText(text) {
  const source = String(text ?? '');
  const pages = [];
  let pageStart = 0;
  let words = 0;
  // \s covers every Unicode white-space character and line terminator, the no-break space too.
  for (const word of source.matchAll(/\S+/g)) {
    words += 1;
    if (words === TXT_WORDS_PER_PAGE) {
      const pageEnd = word.index + word[0].length;
      pages.push(plainPage(source.slice(pageStart, pageEnd)));
      pageStart = pageEnd;
      words = 0;
    }
  }
  const rest = source.slice(pageStart);
  if (/\S/.test(rest)) pages.push(plainPage(rest));
  if (pages.length === 0) pages.push(plainPage(source));
  return pages;
}

/**
 * The outer markup of the top-level elements of an HTML fragment, in order; bare text between
 * elements is not carried. `DOMParserClass` is the page's parser by default.
 */
export function topLevelElementMarkup(html, DOMParserClass = globalThis.DOMParser) {
  const doc = new DOMParserClass().parseFromString(String(html ?? ''), 'text/html');
  return Array.from(doc.body.children, (element) => element.outerHTML);
}

/**
 * Markup pages from the top-level elements' markup: runs of 8 elements, the last taking the
 * remaining 1 to 8. Without elements the whole markup is one page.
 */
export function paginateMarkup(elementMarkup, wholeHtml) {
  if (elementMarkup.length === 0) return [markupPage(String(wholeHtml ?? ''))];
  const pages = [];
  for (let first = 0; first < elementMarkup.length; first += MARKUP_ELEMENTS_PER_PAGE) {
    pages.push(markupPage(elementMarkup.slice(first, first + MARKUP_ELEMENTS_PER_PAGE).join('')));
  }
  return pages;
}

/** The pages of a document: markup pages when converter markup is given, else plain pages. */
export function buildTextPages(text, htmlContent, DOMParserClass = globalThis.DOMParser) {
  if (htmlContent) return paginateMarkup(topLevelElementMarkup(htmlContent, DOMParserClass), htmlContent);
  return paginatePlainText(text);
}

/**
 * Paginates the open document into the reader state: replaces `txtPages`, sets `totalPages` to
 * the page count and `currentPage` to 1, and returns the pages. Showing the count in the toolbar
 * is left to the caller, so this stays free of the page's elements.
 */
export function paginateTxt(text, htmlContent, target = state, DOMParserClass = globalThis.DOMParser) {
  const pages = buildTextPages(text, htmlContent, DOMParserClass);
  target.txtPages = pages;
  target.totalPages = pages.length;
  target.currentPage = 1;
  return pages;
}
