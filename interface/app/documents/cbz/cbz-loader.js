// The comic-book loader: a CBZ is a ZIP of page images, shown one image per page in the text
// viewer. Images are read from the archive only when their page is shown; each page's object URL
// is released once its image has decoded. The first page also gives the library cover.

import { state } from '../../shell/state.js';
import { setLoadMsg, showLoading, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { updateProgress } from '../../reader/navigation-ui.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { setBookTitle } from '../load-file.js';
import { createSupersedeSequence } from '../open-token.js';
import { finishTextOpen } from '../text/text-open-steps.js';
import { orderPages, pageMimeType, NO_IMAGES_MESSAGE, isPageEntry } from './cbz-pages.js';
import { archiveProblem, readZipDirectory } from '../archive/zip-directory.js';
import { sizeComicImage } from '../../reader/comic-zoom.js';
import { declaredSizes, entryLimit, readBoundedEntry, EntrySizeError } from '../archive/bounded-entry.js';
import { holdForResume } from '../../reader/position-save.js';

// A comic has no contents list: the sidebar says so rather than asking for a book.
export const CBZ_NO_CONTENTS = 'A comic has no table of contents';

export const CBZ_NO_JSZIP_MESSAGE = 'CBZ support requires JSZip (already loaded with EPUB)';
export const CBZ_COVER_WIDTH = 200;
export const CBZ_COVER_HEIGHT = 280;
const CBZ_COVER_QUALITY = 0.8;

// Quick page turns: each drawing takes a token, and only the newest one touches the viewer.
const renders = createSupersedeSequence();
let shownUrl = null;

function byId(id) {
  return document.getElementById(id);
}

function releaseShownUrl() {
  if (shownUrl) URL.revokeObjectURL(shownUrl);
  shownUrl = null;
}

/**
 * The refusal of a CBZ before the open book is closed: a damaged, encrypted or oversized archive,
 * or one without a single page image. Null when it may be opened (an empty file is the empty-file
 * path's to report).
 */
export function checkCBZBeforeOpen(bytes) {
  if (!bytes || bytes.byteLength === 0) return null;
  const problem = archiveProblem(bytes, { kind: 'CBZ' });
  if (problem) return `CBZ error: ${problem}`;
  const entries = readZipDirectory(bytes);
  if (!entries.some((entry) => isPageEntry(entry.name, entry.dir))) return NO_IMAGES_MESSAGE;
  return null;
}

// The declared entry sizes of each open comic archive: a page is inflated no further than that.
const declaredByZip = new WeakMap();

async function pageBlob(entry, zip = state._cbzZip) {
  const data = await readBoundedEntry(entry, entryLimit(declaredByZip.get(zip), entry.name));
  return new Blob([data], { type: pageMimeType(entry.name) });
}

function pageImage(url, area) {
  const img = document.createElement('img');
  img.className = 'cbz-page';
  img.alt = `Page ${state.currentPage}`;
  const height = area?.clientHeight ? `${area.clientHeight}px` : '100vh';
  img.style.cssText = `max-width:100%;max-height:${height};object-fit:contain;display:block;margin:0 auto`;
  img.src = url;
  return img;
}

/** Shows image n of the open comic; a later call supersedes an earlier one still reading. */
export async function renderCBZPage(n) {
  const files = state._cbzFiles;
  const page = Math.trunc(Number(n));
  if (!Array.isArray(files) || !files.length || !(page >= 1 && page <= files.length)) return;
  const token = renders.begin();
  const zip = state._cbzZip;
  showLoading('Loading page…', 50);
  let blob;
  try {
    blob = await pageBlob(files[page - 1]);
  } catch (err) {
    if (!renders.isCurrent(token) || state._cbzZip !== zip) return;
    console.error('CBZ page could not be read:', err);
    hideLoading();
    if (err instanceof EntrySizeError) {
      // The page on screen stays; the refused one is named.
      notify(`CBZ error: ${sanitizeErrMsg(err)}`);
      return;
    }
    byId('txt-viewer')?.replaceChildren();
    return;
  }
  if (!renders.isCurrent(token) || state._cbzZip !== zip) return;
  releaseShownUrl();
  const url = URL.createObjectURL(blob);
  shownUrl = url;
  const viewer = byId('txt-viewer');
  state.currentPage = page;
  const box = byId('page-input');
  if (box) box.value = String(page);
  if (viewer) {
    viewer.style.display = 'block';
    const img = pageImage(url, byId('canvas-area'));
    const done = () => {
      sizeComicImage(img);
      if (shownUrl === url) releaseShownUrl();
      if (renders.isCurrent(token)) hideLoading();
    };
    img.addEventListener('load', done, { once: true });
    img.addEventListener('error', done, { once: true });
    viewer.replaceChildren(img);
    const area = byId('canvas-area');
    if (area) area.scrollTop = 0;
  } else {
    releaseShownUrl();
    hideLoading();
  }
  updateProgress();
}

function decodeImage(blob) {
  if (typeof createImageBitmap === 'function') return createImageBitmap(blob);
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(blob);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      resolve(img);
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('image load failed'));
    };
    img.src = url;
  });
}

/** The first page stretched onto a 200 × 280 canvas, as a JPEG data URL. */
async function coverOf(entry, zip) {
  const image = await decodeImage(await pageBlob(entry, zip));
  try {
    const canvas = document.createElement('canvas');
    canvas.width = CBZ_COVER_WIDTH;
    canvas.height = CBZ_COVER_HEIGHT;
    canvas.getContext('2d').drawImage(image, 0, 0, CBZ_COVER_WIDTH, CBZ_COVER_HEIGHT);
    return canvas.toDataURL('image/jpeg', CBZ_COVER_QUALITY);
  } finally {
    image.close?.();
  }
}

function makeCover(entry, zip, isCurrent) {
  coverOf(entry, zip)
    .then((url) => {
      if (isCurrent() && state._cbzFiles?.[0] === entry) state._cbzCoverDataUrl = url;
    })
    .catch((err) => console.warn('CBZ cover not made:', err));
}

function showNoContents() {
  const list = byId('toc-list');
  if (!list) return;
  const note = document.createElement('div');
  note.className = 'toc-empty';
  note.style.cssText = 'padding:16px;text-align:center;color:var(--ink4);font-size:12px';
  note.textContent = CBZ_NO_CONTENTS;
  list.replaceChildren(note);
}

function fail(message) {
  hideLoading();
  showDropZone();
  notify(message);
}

/**
 * Opens a comic archive from its bytes, at `resumePage` (a library record's last page) when given;
 * no position is saved before that page is shown.
 */
export async function loadCBZ(bytes, { isCurrent = () => true, resumePage = null, libraries = () => globalThis.librariesReady?.() } = {}) {
  try {
    setLoadMsg('Reading CBZ…', 10);
    const libs = (await libraries()) ?? globalThis;
    if (!isCurrent()) return;
    const JSZip = libs.JSZip ?? globalThis.JSZip;
    if (!JSZip) {
      fail(CBZ_NO_JSZIP_MESSAGE);
      return;
    }
    const problem = archiveProblem(bytes, { kind: 'CBZ' });
    if (problem) throw new Error(problem);
    const zip = await JSZip.loadAsync(bytes);
    declaredByZip.set(zip, declaredSizes(bytes));
    if (!isCurrent()) return;
    const entries = [];
    zip.forEach((name, entry) => entries.push(entry));
    const pages = orderPages(entries);
    if (!pages.length) {
      fail(NO_IMAGES_MESSAGE);
      return;
    }
    showReaderMode('txt');
    state.fileType = 'cbz';
    state.totalPages = pages.length;
    state.currentPage = 1;
    state._cbzFiles = pages;
    state._cbzZip = zip;
    // Each comic opens with its pages shown whole, as a PDF opens fitted.
    state.zoom = 1;
    const zoomLabel = byId('zoom-val');
    if (zoomLabel) zoomLabel.textContent = '100%';
    showNoContents();
    const total = byId('page-total');
    if (total) total.textContent = `/ ${pages.length}`;
    const box = byId('page-input');
    if (box) box.max = String(pages.length);
    await renderCBZPage(holdForResume(state, resumePage, pages.length));
    if (!isCurrent()) return;
    setBookTitle('');
    makeCover(pages[0], zip, isCurrent);
    updateProgress();
    finishTextOpen();
  } catch (err) {
    if (!isCurrent()) return;
    fail(`CBZ error: ${sanitizeErrMsg(err)}`);
  }
}

/** The registry's entry for `.cbz`. */
export function loadCbzFile({ bytes, isCurrent, resumePage }) {
  return loadCBZ(bytes, { isCurrent, resumePage });
}

/** Drops the page on screen (the reader's reset empties the viewer; its URL goes with it). */
export function forgetCBZPage() {
  renders.begin();
  releaseShownUrl();
}
