// HTML and Markdown books: one long page of the book's own markup in the text viewer, sanitised,
// with its text kept for the analysis and its headings as the contents. Markdown goes through the
// converter first; without it the text is stripped of its marks and read as a plain-text book.

import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { runNLP } from '../../analysis/run.js';
import { updateProgress } from '../../reader/navigation-ui.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { setBookTitle } from '../load-file.js';
import { loadTXT } from '../txt/txt-loader.js';
import { finishTextOpen, offerSave, runAnalysis } from '../text/text-open-steps.js';
import { decodeMarkupBytes } from '../text/markup-encoding.js';
import { markupTextCollector } from '../text/markup-text.js';
import { addHeadingAnchors, looksBinary } from './book-markup.js';
import { groupedPieces, sanitizeChildNodes, sanitizePieces } from './markup-pieces.js';
import { convertMarkdown } from './markdown-conversion.js';
import { placeBookNodes } from './markup-placing.js';
import { stripMarkdown } from './markdown-strip.js';
import { withoutFrontMatter } from './markdown-front-matter.js';
import { withPlainDocumentType } from './html-doctype.js';
import { loadBookFaces } from './book-faces.js';
import { recordSince, timed, timedAsync } from '../../analysis/step-timing.js';

const NO_SANITIZER = 'the HTML sanitiser is not available';

function byId(id) {
  return document.getElementById(id);
}

const readingFamily = (s = state) => JSON.stringify(String(s.fontFamily || 'Lora'));

/** The frame's inline style from the reading settings. */
export function bookFrameStyle(s = state) {
  return [
    'padding:32px',
    `max-width:${Number(s.maxWidth) || 700}px`,
    'margin:0 auto',
    `font-family:${readingFamily(s)}, Georgia, serif`,
    `font-size:${Number(s.fontSize) || 17}px`,
    `line-height:${Number(s.lineHeight) || 1.7}`,
    'color:var(--ink)',
    'overflow-wrap:break-word',
  ].join(';');
}

/** The refusal, before the open book is closed, of a file that is not text at all. */
export function markupCheck(prefix) {
  return (bytes) => (bytes?.byteLength && looksBinary(bytes) ? `${prefix}: the file is not text` : null);
}

function tocEntry(heading) {
  const item = document.createElement('div');
  item.className = 'toc-item';
  item.setAttribute('role', 'button');
  item.tabIndex = 0;
  const name = document.createElement('span');
  name.className = 'toc-title';
  name.textContent = heading.textContent.replace(/\s+/g, ' ').trim();
  name.title = name.textContent;
  name.style.cssText = `flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;padding-left:${
    (Number(heading.localName.slice(1)) - 1) * 10}px`;
  item.append(name);
  const go = () => heading.scrollIntoView({ behavior: 'smooth', block: 'start' });
  item.addEventListener('click', go);
  item.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') go();
  });
  return item;
}

function buildHeadingContents(frame) {
  const list = byId('toc-list');
  if (!list) return;
  const headings = Array.from(frame.querySelectorAll('h1, h2, h3')).filter((h) => h.textContent.trim());
  if (!headings.length) return;
  list.replaceChildren(...headings.map(tocEntry));
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Shows the sanitised fragment as the book's one page; the text goes to the analysis. */
async function showSinglePage(fragment, isCurrent, message) {
  const frame = document.createElement('div');
  frame.className = 'book-frame';
  frame.setAttribute('style', bookFrameStyle());
  const viewer = byId('txt-viewer');
  viewer?.replaceChildren(frame);
  if (viewer) viewer.style.display = 'block';
  const collector = markupTextCollector();
  const total = Math.max(1, fragment.textContent?.length ?? 0);
  let placed = 0;
  const progress = (length) => {
    placed += length;
    setLoadMsg(message, Math.min(95, 60 + Math.round((35 * placed) / total)));
  };
  const start = performance.now();
  const complete = await placeBookNodes(frame, Array.from(fragment.childNodes), { collector, isCurrent, progress });
  recordSince('open:markup-insert', start);
  if (!complete || !isCurrent()) return;
  await nextTask();
  if (!isCurrent()) return;
  state.fullText = timed('open:markup-text', () => collector.text());
  // The steps that end the open read the whole text again: they go in a task of their own.
  await nextTask();
  if (!isCurrent()) return;
  state.chapterTexts = [];
  state.txtPages = [];
  state.totalPages = 1;
  state.currentPage = 1;
  const pageTotal = byId('page-total');
  if (pageTotal) pageTotal.textContent = '/ 1';
  const box = byId('page-input');
  if (box) {
    box.value = '1';
    box.max = '1';
  }
  timed('open:markup-contents', () => buildHeadingContents(frame));
  const area = byId('canvas-area');
  if (area) area.scrollTop = 0;
  hideLoading();
  updateProgress();
  // The book reads before its analysis has run.
  finishTextOpen({ offerSave: false });
  await runAnalysis(runNLP, isCurrent);
  if (!isCurrent()) return;
  offerSave();
}

async function purifier(libraries) {
  const libs = (await libraries()) ?? globalThis;
  return libs.DOMPurify ?? globalThis.DOMPurify;
}

/** Opens an HTML book from its bytes (the charset it declares is honoured). */
export async function loadHTMLBook(bytes, { isCurrent = () => true, libraries = () => globalThis.librariesReady?.() } = {}) {
  try {
    setLoadMsg('Reading HTML…', 10);
    showReaderMode('txt');
    const text = timed('open:markup-decode', () => decodeMarkupBytes(bytes));
    // Decoding, parsing and each piece's sanitising are tasks of their own: the window answers between them.
    await nextTask();
    if (!isCurrent()) return;
    const doc = timed('open:markup-parse', () => new DOMParser().parseFromString(withPlainDocumentType(text), 'text/html'));
    const title = doc.querySelector('title')?.textContent?.replace(/\s+/g, ' ').trim();
    if (title) setBookTitle(title);
    const sanitizer = await purifier(libraries);
    await nextTask();
    if (!isCurrent()) return;
    const body = doc.body ?? doc.createElement('body');
    const faces = timed('open:markup-faces', () => loadBookFaces(body.textContent, { family: readingFamily() }));
    const fragment = await timedAsync('open:markup-sanitise', () => sanitizeChildNodes(body, sanitizer, { isCurrent }));
    if (!isCurrent()) return;
    if (!fragment) throw new Error(NO_SANITIZER);
    await faces;
    if (!isCurrent()) return;
    await showSinglePage(fragment, isCurrent, 'Reading HTML…');
  } catch (err) {
    if (!isCurrent()) return;
    hideLoading();
    showDropZone();
    notify(`HTML error: ${sanitizeErrMsg(err)}`);
  }
}

/** Opens a Markdown book: converted and shown as one page, or, without the converter, as text. */
export async function loadMarkdown(bytes, { isCurrent = () => true, libraries = () => globalThis.librariesReady?.() } = {}) {
  try {
    setLoadMsg('Reading Markdown…', 10);
    // A leading metadata block is neither shown nor read as the book's text.
    const text = withoutFrontMatter(decodeMarkupBytes(bytes));
    const libs = (await libraries()) ?? globalThis;
    if (!isCurrent()) return;
    const marked = libs.marked ?? globalThis.marked;
    if (typeof marked?.parse !== 'function') {
      await loadTXT(stripMarkdown(text), { isCurrent });
      return;
    }
    showReaderMode('txt');
    const faces = timed('open:markup-faces', () => loadBookFaces(text, { family: readingFamily() }));
    const pieces = await timedAsync('open:markup-convert', () => convertMarkdown(text, {
      marked,
      startWorker: libs.startMarkdownWorker ?? globalThis.startMarkdownWorker,
      cancelled: () => !isCurrent(),
    }));
    if (!isCurrent() || !pieces) return;
    const fragment = await timedAsync('open:markup-sanitise', () => sanitizePieces(groupedPieces(pieces), libs.DOMPurify ?? globalThis.DOMPurify, { isCurrent }));
    if (!isCurrent()) return;
    if (!fragment) throw new Error(NO_SANITIZER);
    addHeadingAnchors(fragment);
    await faces;
    if (!isCurrent()) return;
    await showSinglePage(fragment, isCurrent, 'Reading Markdown…');
  } catch (err) {
    if (!isCurrent()) return;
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
