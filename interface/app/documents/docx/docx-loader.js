// The Word loader: the package is checked by its first bytes (an older compound-format Word file
// is refused with a message that says what to do), mammoth gives the raw text for the analysis
// and HTML for display, the HTML is sanitised before anything keeps it, and the headings give
// the chapters. Pages are runs of 8 top-level elements of that HTML.

import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { runNLP } from '../../analysis/run.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { setBookTitle } from '../load-file.js';
import { paginateTxt, buildTxtTOC } from '../../reader/text-view.js';
import { docxSignatureProblem } from './docx-signature.js';
import { docxChapters } from '../txt/txt-structure.js';
import { convertDocx } from './docx-conversion.js';
import { sanitizeInRuns } from './docx-markup.js';
import { rememberElementMarkup } from '../../reader/pagination.js';
import { finishTextOpen, runAnalysis, handOverTextPages } from '../text/text-open-steps.js';
import { timed, timedAsync } from '../../analysis/step-timing.js';

export const DOCX_EMPTY_MESSAGE = 'DOCX appears empty or unreadable';
const MIN_TEXT_LENGTH = 10;

// Beyond the sanitiser's defaults (no scripts, no event handlers, no script addresses): book
// markup gets no style sheets or forms of its own, which could restyle or overlay the reader, and
// its ids and names (Word bookmarks, footnote anchors) are prefixed as in HTML and Markdown books,
// so that a bookmark named like one of the page's own elements cannot take that element's place.
const SANITIZE_OPTIONS = Object.freeze({
  FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'iframe', 'object', 'embed'],
  FORBID_ATTR: ['style', 'target', 'formaction'],
  SANITIZE_NAMED_PROPS: true,
});

/**
 * Sanitised markup, or null when there is no working sanitiser: unsanitised markup is never kept
 * (a sanitiser that reports itself unsupported hands its input back unchanged).
 */
export function sanitizeBookMarkup(html, purifier) {
  if (!html || typeof purifier?.sanitize !== 'function' || purifier.isSupported === false) return null;
  return String(purifier.sanitize(String(html), SANITIZE_OPTIONS));
}

/** The texts of the h1, h2 and h3 elements of the markup, in document order. */
export function headingTexts(html, DOMParserClass = globalThis.DOMParser) {
  if (!html) return [];
  const doc = new DOMParserClass().parseFromString(String(html), 'text/html');
  return Array.from(doc.querySelectorAll('h1, h2, h3'), (heading) => heading.textContent ?? '');
}

function asArrayBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  if (ArrayBuffer.isView(bytes)) return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
  return Uint8Array.from(bytes ?? []).buffer;
}

/**
 * The sanitised markup of a finished HTML conversion with its top-level elements and headings
 * (see sanitizeInRuns), or null when the conversion failed or there is no working sanitiser.
 */
async function convertedMarkup(conversion, purifier, isCurrent) {
  let converted;
  try {
    converted = await conversion;
  } catch (err) {
    // Without markup the book still reads, as plain text pages.
    console.warn('DOCX conversion to HTML failed:', err);
    return null;
  }
  if (!isCurrent()) return null;
  return timedAsync('open:sanitize', () => sanitizeInRuns(converted?.value, (run) => sanitizeBookMarkup(run, purifier)));
}

// The conversions started by the check before the open, by the bytes they convert: the loader
// goes on with them rather than converting the document a second time.
const startedConversions = new WeakMap();

function startConversions(bytes, libs) {
  const mammoth = libs.mammoth ?? globalThis.mammoth;
  const startDocxWorker = libs.startDocxWorker ?? globalThis.startDocxWorker;
  const conversions = convertDocx(asArrayBuffer(bytes), { mammoth, startDocxWorker });
  // Each is reported where it is awaited; neither is awaited for a refused document.
  conversions.html.catch(() => {});
  conversions.text.catch(() => {});
  return conversions;
}

/**
 * The refusal of a Word package for what it holds (under ten characters of text, or a body the
 * converter cannot read), found before the open book is closed; null when it has a text. The
 * conversions it started are kept for the loader.
 */
export async function checkDOCXTextBeforeOpen(bytes, { libraries = () => globalThis.librariesReady() } = {}) {
  if (!bytes || bytes.byteLength === 0 || docxSignatureProblem(bytes)) return null;
  const libs = (await libraries()) ?? globalThis;
  const conversions = startConversions(bytes, libs);
  let raw;
  try {
    raw = await conversions.text;
  } catch (err) {
    return `DOCX error: ${sanitizeErrMsg(err)}`;
  }
  if (String(raw?.value ?? '').trim().length < MIN_TEXT_LENGTH) return DOCX_EMPTY_MESSAGE;
  startedConversions.set(bytes, conversions);
  return null;
}

/**
 * Shows a Word document (a `.docx`, or a `.doc` that is really one) as pages.
 * @param {ArrayBuffer|Uint8Array} bytes
 * @param {{isCurrent?: () => boolean, libraries?: () => Promise<object>}} [options]
 */
export async function loadDOCX(bytes, { isCurrent = () => true, resumePage = null, libraries = () => globalThis.librariesReady() } = {}) {
  setLoadMsg('Loading DOCX engine…', 20);
  showReaderMode('txt');
  const problem = docxSignatureProblem(bytes);
  if (problem) {
    hideLoading();
    showDropZone();
    notify(problem);
    return;
  }
  try {
    const libs = (await libraries()) ?? globalThis;
    if (!isCurrent()) return;
    const purifier = libs.DOMPurify ?? globalThis.DOMPurify;

    setLoadMsg('Extracting document…', 40);
    // Both conversions run side by side (started by the check before the open, else now); the raw
    // text is awaited first, as it decides whether there is a document at all.
    const conversions = startedConversions.get(bytes) ?? startConversions(bytes, libs);
    startedConversions.delete(bytes);
    const htmlConversion = timedAsync('open:docx-html', () => conversions.html);
    htmlConversion.catch(() => {}); // reported where it is awaited; unawaited for an empty document
    const raw = await timedAsync('open:docx-text', () => conversions.text);
    if (!isCurrent()) return;
    const text = String(raw?.value ?? '');
    if (text.trim().length < MIN_TEXT_LENGTH) {
      notify(DOCX_EMPTY_MESSAGE);
      hideLoading();
      return;
    }
    const markup = await convertedMarkup(htmlConversion, purifier, isCurrent);
    if (!isCurrent()) return;
    const html = markup ? markup.html : null;

    setLoadMsg('Parsing structure…', 60);
    state.fullText = text;
    const chapters = timed('open:chapters', () => docxChapters(text, markup?.headings ?? []));
    state.chapterTexts = chapters;
    state._docxHtml = html;

    setLoadMsg('Building structure…', 75);
    if (html) rememberElementMarkup(html, markup.elements);
    timed('open:pagination', () => paginateTxt(text, html));
    timed('open:contents', () => buildTxtTOC(chapters));

    setLoadMsg('Running analysis…', 88);
    await timedAsync('open:analysis', () => runAnalysis(runNLP, isCurrent, { beforeFirstPage: true }));
    if (!isCurrent()) return;

    setLoadMsg('Rendering…', 95);
    if (!(await handOverTextPages(isCurrent, resumePage))) return;
    timed('open:finish', () => finishTextOpen());
  } catch (err) {
    if (!isCurrent()) return;
    hideLoading();
    notify(`DOCX error: ${sanitizeErrMsg(err)}`);
  }
}

/** The registry's entry for `docx` (which `.doc` names map to as well). */
export function loadDocxFile({ bytes, isCurrent, resumePage }) {
  return loadDOCX(bytes, { isCurrent, resumePage });
}
