// HTML and Markdown books: one long page of the book's own markup in the text viewer, sanitised,
// with its text kept for the analysis and its headings as the contents. Markdown goes through the
// converter first; without it the text is stripped of its marks and read as a plain-text book.
// Each piece of the book is sanitised and placed as soon as it is there: a Markdown book's pieces
// come from the converter while it goes on with the rest.

import { setLoadMsg, hideLoading } from '../shell/loading.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { showReaderMode, showDropZone } from './open-ui.js';
import { setBookTitle } from './load-file.js';
import { loadTXT } from './txt-loader.js';
import { decodeMarkupBytes } from './markup-encoding.js';
import { addHeadingAnchors, looksBinary, sanitizeBookFragment } from './book-markup.js';
import { eachChildMarkupPiece, eachSanitisedPiece, NO_SANITIZER } from './markup-pieces.js';
import { streamMarkdown } from './markdown-conversion.js';
import { stripMarkdown } from './markdown-strip.js';
import { nextTask, startSinglePage } from './markup-page.js';
import { recordDuration, recordSince, timed } from '../analysis/step-timing.js';

/** The refusal, before the open book is closed, of a file that is not text at all. */
export function markupCheck(prefix) {
  return (bytes) => (bytes?.byteLength && looksBinary(bytes) ? `${prefix}: the file is not text` : null);
}

async function purifier(libraries) {
  const libs = (await libraries()) ?? globalThis;
  return libs.DOMPurify ?? globalThis.DOMPurify;
}

/**
 * Sanitises `pieces` one by one and places each in `page` as it is done; `placed(fragment)` runs
 * before each goes in. False when the open was superseded meanwhile.
 */
async function fillPage(page, pieces, sanitizer, { isCurrent, placed = () => {} }) {
  const timing = { spent: 0 };
  const start = performance.now();
  try {
    for await (const fragment of eachSanitisedPiece(pieces, sanitizer, { isCurrent, timing })) {
      placed(fragment);
      if (!(await page.place(fragment))) return false;
    }
  } finally {
    recordDuration('open:markup-sanitise', start, timing.spent);
  }
  return isCurrent();
}

/** Opens an HTML book from its bytes (the charset it declares is honoured). */
export async function loadHTMLBook(bytes, { isCurrent = () => true, libraries = () => globalThis.librariesReady?.() } = {}) {
  let page = null;
  try {
    setLoadMsg('Reading HTML…', 10);
    showReaderMode('txt');
    const text = timed('open:markup-decode', () => decodeMarkupBytes(bytes));
    // Decoding, parsing and each piece's sanitising are tasks of their own: the window answers between them.
    await nextTask();
    if (!isCurrent()) return;
    const doc = timed('open:markup-parse', () => new DOMParser().parseFromString(text, 'text/html'));
    const title = doc.querySelector('title')?.textContent?.replace(/\s+/g, ' ').trim();
    if (title) setBookTitle(title);
    const sanitizer = await purifier(libraries);
    if (!sanitizeBookFragment('', sanitizer)) throw new Error(NO_SANITIZER);
    await nextTask();
    if (!isCurrent()) return;
    const total = Math.max(1, doc.body?.textContent?.length ?? 0);
    let shown = 0;
    page = startSinglePage({
      isCurrent,
      progress: (length) => {
        shown += length;
        setLoadMsg('Reading HTML…', Math.min(95, 20 + Math.round((75 * shown) / total)));
      },
    });
    const pieces = doc.body ? eachChildMarkupPiece(doc.body) : [];
    if (!(await fillPage(page, pieces, sanitizer, { isCurrent }))) return;
    await page.finish();
  } catch (err) {
    if (!isCurrent()) return;
    page?.clear();
    hideLoading();
    showDropZone();
    notify(`HTML error: ${sanitizeErrMsg(err)}`);
  }
}

/** Opens a Markdown book: converted and shown as one page, or, without the converter, as text. */
export async function loadMarkdown(bytes, { isCurrent = () => true, libraries = () => globalThis.librariesReady?.() } = {}) {
  let page = null;
  try {
    setLoadMsg('Reading Markdown…', 10);
    const text = decodeMarkupBytes(bytes);
    const libs = (await libraries()) ?? globalThis;
    if (!isCurrent()) return;
    const marked = libs.marked ?? globalThis.marked;
    if (typeof marked?.parse !== 'function') {
      await loadTXT(stripMarkdown(text), { isCurrent });
      return;
    }
    const sanitizer = libs.DOMPurify ?? globalThis.DOMPurify;
    if (!sanitizeBookFragment('', sanitizer)) throw new Error(NO_SANITIZER);
    showReaderMode('txt');
    const start = performance.now();
    let through = 0;
    const converted = async function* converted() {
      for await (const piece of streamMarkdown(text, {
        marked,
        startWorker: libs.startMarkdownWorker ?? globalThis.startMarkdownWorker,
        cancelled: () => !isCurrent(),
      })) {
        through = piece.through;
        yield piece.html;
      }
      recordSince('open:markup-convert', start);
    };
    page = startSinglePage({ isCurrent });
    // Heading anchors are numbered through the whole book, piece after piece.
    const slugs = new Map();
    const placed = (fragment) => {
      addHeadingAnchors(fragment, slugs);
      setLoadMsg('Reading Markdown…', Math.min(95, 10 + Math.round(85 * through)));
    };
    if (!(await fillPage(page, converted(), sanitizer, { isCurrent, placed }))) return;
    await page.finish();
  } catch (err) {
    if (!isCurrent()) return;
    page?.clear();
    hideLoading();
    showDropZone();
    notify(`Markdown error: ${sanitizeErrMsg(err)}`);
  }
}

export function loadHtmlFile({ bytes, isCurrent }) {
  return loadHTMLBook(bytes, { isCurrent });
}

export function loadMarkdownFile({ bytes, isCurrent }) {
  return loadMarkdown(bytes, { isCurrent });
}
