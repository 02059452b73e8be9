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

// Whether each UTF-16 code unit is white space as the pattern \s sees it. Below 0x80 that is fixed
// (tab to carriage return, and the space); above, the engine's own \s decides, asked once per
// code unit met, so the page cuts stay exactly those of matching \S+ runs.
const ASCII_SPACE = Uint8Array.from({ length: 0x80 }, (_, code) => (code === 0x20 || (code >= 0x09 && code <= 0x0d) ? 1 : 0));
const WIDE_SPACE = new Uint8Array(0x10000); // 0 not asked yet, 1 white space, 2 not
const SPACE_PATTERN = /\s/;

function isSpace(code) {
  if (code < 0x80) return ASCII_SPACE[code] === 1;
  let known = WIDE_SPACE[code];
  if (known === 0) {
    known = SPACE_PATTERN.test(String.fromCharCode(code)) ? 1 : 2;
    WIDE_SPACE[code] = known;
  }
  return known === 1;
}

/**
 * Plain pages. Each page is a slice of the source: a page closes right after its 600th word, so
 * the whitespace that follows begins the next page. A trailing remainder of whitespace only is
 * dropped; a text without any page (empty or all whitespace) gives one page holding it whole.
 * Words are runs of non-white-space, as the pattern \S+ finds them (\s covers every Unicode white
 * space character and line terminator, the no-break space too); one scan over the character codes
 * finds them without making a string per word.
 */
export function paginatePlainText(text) {
  const cut = startPlainCut(text);
  cut.scanTo(cut.length);
  return cut.finish();
}

/** Characters scanned between two looks at the clock in the sliced cut. */
const SCAN_STEP_CHARS = 64 * 1024;

/**
 * The same pages, cut in slices of about `sliceMs` with the thread given back (`yieldFn`) in
 * between, for a long book. `isCurrent` false stops the cut (resolving to null).
 * @param {string} text
 * @param {{ yieldFn: () => Promise<void>, sliceMs?: number, isCurrent?: () => boolean, now?: () => number }} options
 */
export async function paginatePlainTextInSlices(text, { yieldFn, sliceMs = 40, isCurrent = () => true, now = () => performance.now() }) {
  const cut = startPlainCut(text);
  let sliceStart = now();
  for (let at = 0; at < cut.length; ) {
    at = Math.min(cut.length, at + SCAN_STEP_CHARS);
    cut.scanTo(at);
    if (at < cut.length && now() - sliceStart >= sliceMs) {
      await yieldFn();
      if (!isCurrent()) return null;
      sliceStart = now();
    }
  }
  return cut.finish();
}

// One cut of a text into plain pages, resumable: `scanTo(end)` reads on to `end`, `finish()` gives
// the pages. The sliced and the one-go cut are the same scan.
function startPlainCut(text) {
  const source = String(text ?? '');
  const pages = [];
  let pageStart = 0;
  let words = 0;
  let inWord = false;
  let restHasWord = false;
  let scanned = 0;
  const length = source.length;
  return {
    length,
    scanTo(end) {
      for (let i = scanned; i < end; i++) {
        if (!isSpace(source.charCodeAt(i))) {
          inWord = true;
          restHasWord = true;
        } else if (inWord) {
          inWord = false;
          words += 1;
          if (words === TXT_WORDS_PER_PAGE) {
            pages.push(plainPage(source.slice(pageStart, i)));
            pageStart = i;
            words = 0;
            restHasWord = false;
          }
        }
      }
      scanned = Math.max(scanned, end);
    },
    finish() {
      // The end of the text closes a last word as white space would.
      if (inWord && words + 1 === TXT_WORDS_PER_PAGE) {
        pages.push(plainPage(source.slice(pageStart)));
        restHasWord = false;
      }
      if (restHasWord) pages.push(plainPage(source.slice(pageStart)));
      if (pages.length === 0) pages.push(plainPage(source));
      return pages;
    },
  };
}

// Plain pages cut ahead of the pagination (in slices, by the loader), used once for that text.
let rememberedPlain = null;

/** Hands over `pages`, the plain pages of `text`, for its pagination. */
export function rememberPlainPages(text, pages) {
  rememberedPlain = { text, pages };
}

function plainPagesOf(text) {
  const remembered = rememberedPlain;
  rememberedPlain = null;
  if (remembered && remembered.text === String(text ?? '')) return remembered.pages;
  return paginatePlainText(text);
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

// The top-level elements of the markup about to be paginated, where the loader has them already
// (it took the markup apart while sanitising it): used once, for exactly that markup.
let rememberedSplit = null;

/** Hands over `elements`, the outer markup of the top-level elements of `html`, for its pagination. */
export function rememberElementMarkup(html, elements) {
  rememberedSplit = { html, elements };
}

function elementMarkupOf(html, DOMParserClass) {
  const remembered = rememberedSplit;
  rememberedSplit = null;
  if (remembered && remembered.html === html) return remembered.elements;
  return topLevelElementMarkup(html, DOMParserClass);
}

/** The pages of a document: markup pages when converter markup is given, else plain pages. */
export function buildTextPages(text, htmlContent, DOMParserClass = globalThis.DOMParser) {
  if (htmlContent) return paginateMarkup(elementMarkupOf(htmlContent, DOMParserClass), htmlContent);
  return plainPagesOf(text);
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
