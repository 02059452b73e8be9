// Downloads into the library: the PDF of a paper or the EPUB or plain text of a catalogue book is
// fetched, wrapped as a file named from its title, marked for saving at once and opened with
// `loadFile`; a catalogue book's metadata follows into its record (`applyGutenbergMeta`).
import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { failureText } from '../library/page-calls.js';
import { libUpdate } from '../library/db.js';
import { getSubjectList, saveSubjectList } from '../library-view/subjects.js';
import { markDownload, isDownloadedFile } from '../documents/download-marks.js';
import { loadFile, setBookTitle } from '../documents/load-file.js';
import { closeLibrary } from '../library-view/window.js';
import { renderLibrary } from '../library-view/render.js';
import { isWebAddress } from './addresses.js';
import { catalogueMeta } from './gutenberg-rules.js';
import { FILE_TOO_LARGE_MESSAGE } from '../documents/file-types.js';
import { embeddedCover } from './cover-image.js';

export const MAX_DOWNLOAD_BYTES = 209715200;
// A whole book over a slow line takes longer than the bridge's default request time.
export const DOWNLOAD_TIMEOUT_MS = 5 * 60 * 1000;
const FETCHING = 'Fetching…';
const NOTICE_ERROR_LIMIT = 60;

const FORMATS = {
  epub: { extension: '.epub', type: 'application/epub+zip' },
  txt: { extension: '.txt', type: 'text/plain' },
};

/** "Deep Learning: A Survey" → "Deep_Learning_A_Survey.pdf" (at most 50 characters before ".pdf"). */
export function paperFileName(title) {
  const kept = String(title || 'paper').replace(/[^a-zA-Z0-9\s]/g, '').trim();
  return `${kept.replace(/\s+/g, '_').slice(0, 50)}.pdf`;
}

/** Every character but a–z, A–Z and digits as "_", cut to 40, then "_gutenberg" and the extension. */
export function catalogueFileName(title, format) {
  const base = Array.from(String(title || 'book'))
    .map((c) => (/[a-zA-Z0-9]/.test(c) ? c : '_'))
    .slice(0, 40)
    .join('');
  return `${base}_gutenberg${FORMATS[format]?.extension ?? '.epub'}`;
}

/** The body of a GET of `url` as bytes; fails with a short text for a refused or bad answer. */
export async function downloadBytes(url, { failureSuffix = '', fetch = (...a) => globalThis.fetch(...a) } = {}) {
  if (!isWebAddress(url)) throw new Error('not a web address');
  // The host stops reading a body past the limit and fails the request with the same words.
  const response = await fetch(url, { timeoutMs: DOWNLOAD_TIMEOUT_MS, maxBytes: MAX_DOWNLOAD_BYTES });
  if (!response.ok) throw new Error(`HTTP ${response.status}${failureSuffix}`);
  const declared = Number(response.headers?.get?.('content-length'));
  if (declared > MAX_DOWNLOAD_BYTES) throw new Error(FILE_TOO_LARGE_MESSAGE);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.byteLength > MAX_DOWNLOAD_BYTES) throw new Error(FILE_TOO_LARGE_MESSAGE);
  return bytes;
}

function busy(btn) {
  const label = btn ? btn.textContent : '';
  if (btn) {
    btn.disabled = true;
    btn.textContent = FETCHING;
  }
  return () => {
    if (!btn) return;
    btn.disabled = false;
    btn.textContent = label;
  };
}

function failureNotice(prefix, err, notice) {
  notice(`${prefix}${Array.from(sanitizeErrMsg(failureText(err))).slice(0, NOTICE_ERROR_LIMIT).join('')}`);
}

const defaults = () => ({
  fetch: (...args) => globalThis.fetch(...args),
  loadFile,
  closeLibrary,
  notify,
  makeFile: (bytes, name, type) => new File([bytes], name, { type }),
});

// The button shows its label again once the file is handed over, so another format or a repeat
// can be asked for from the same card.
async function openDownload({ url, failureSuffix, name, type, meta, notice, failurePrefix, btn, deps }) {
  const d = { ...defaults(), ...deps };
  const restore = busy(btn);
  let bytes;
  try {
    bytes = await downloadBytes(url, { failureSuffix, fetch: d.fetch });
  } catch (err) {
    restore();
    failureNotice(failurePrefix, err, d.notify);
    return false;
  }
  const file = d.makeFile(bytes, name, type);
  d.closeLibrary();
  markDownload(file, meta);
  d.loadFile(file);
  d.notify(notice);
  restore();
  return true;
}

/**
 * What a paper's record takes from its search result: the result's title and its authors joined
 * by ", " (the file name made from the title is no title to show).
 */
export function paperMeta(title, paper = null) {
  const authors = Array.isArray(paper?.authors) ? paper.authors.filter((name) => typeof name === 'string' && name.trim()) : [];
  const cleanTitle = String(title ?? '').replace(/\s+/g, ' ').trim();
  if (!cleanTitle && !authors.length) return null;
  return { title: cleanTitle, author: authors.map((name) => name.trim()).join(', '), gutId: 0, subjects: [], cover: '' };
}

/**
 * Downloads a paper's PDF and opens it; resolves to true when the file was handed to the reader.
 * `deps.paper` is the search result (or saved item) it comes from, whose authors its record keeps.
 */
export function researchOpenPDF(url, title, btn, deps = {}) {
  const shown = Array.from(String(title || '')).slice(0, 40).join('');
  const { paper = null, ...rest } = deps ?? {};
  return openDownload({
    url,
    failureSuffix: '',
    name: paperFileName(title),
    type: 'application/pdf',
    meta: paperMeta(title, paper),
    notice: `Opening "${shown}…"`,
    failurePrefix: 'Could not fetch PDF: ',
    btn,
    deps: rest,
  });
}

/** Downloads a catalogue book as EPUB or plain text and opens it with its catalogue metadata pending. */
export function gutenbergOpenBook(book, format, rawUrl, btn, deps = {}) {
  const kind = FORMATS[format] ? format : 'epub';
  return openDownload({
    url: rawUrl,
    failureSuffix: ' from Gutenberg',
    name: catalogueFileName(book?.title, kind),
    type: FORMATS[kind].type,
    meta: catalogueMeta(book),
    notice: `Opening "${book?.title ?? ''}"…`,
    failurePrefix: 'Could not fetch book: ',
    btn,
    deps,
  });
}

/**
 * The record with the catalogue metadata merged in (subjects only when it has none). The cover is
 * taken only as image data (the downloaded picture): an address would leave the record's cover
 * to the network.
 */
export function mergeCatalogueMeta(record, meta) {
  const next = { ...record };
  if (meta.title) next.title = meta.title;
  if (meta.author) next.author = meta.author;
  if (meta.gutId) next.gutId = meta.gutId;
  if (typeof meta.cover === 'string' && meta.cover.startsWith('data:image/')) next.cover = meta.cover;
  const hasSubjects = Array.isArray(record.subjects) && record.subjects.length > 0;
  if (meta.subjects?.length && !hasSubjects) next.subjects = [...meta.subjects];
  return next;
}

/**
 * Writes pending catalogue metadata into the open book's record once it has one; left pending
 * while the book has no library id. Title, author and subjects are written at once; the
 * catalogue's cover picture follows in a write of its own when its download ends, so a slow or
 * missing cover never holds back the rest. Resolves, once the metadata is written, to
 * `{ cover }`: a promise of whether the cover was stored (never rejects). Failures are dropped
 * without a notice.
 */
export async function applyGutenbergMeta(deps = {}) {
  const {
    update = libUpdate,
    readSubjects = () => getSubjectList(),
    writeSubjects = (list) => saveSubjectList(list),
    refresh = () => renderLibrary(),
    coverImage = (url) => embeddedCover(url),
    s = state,
  } = deps;
  const none = { cover: Promise.resolve(false) };
  const meta = s._pendingGbMeta;
  if (!meta) return none;
  if (!s._libId) return none;
  s._pendingGbMeta = null;
  // Metadata of a download never lands on another book's record.
  if (s._downloadFile && !isDownloadedFile(s.currentFile, s)) return none;
  const libId = s._libId;
  try {
    let addedSubjects = [];
    const stored = await update(libId, (record) => {
      if (!record) return null;
      const next = mergeCatalogueMeta(record, { ...meta, cover: '' });
      addedSubjects = next.subjects !== record.subjects ? next.subjects : [];
      return next;
    });
    if (!stored) return none;
    if (addedSubjects.length) {
      const list = readSubjects();
      writeSubjects([...list, ...addedSubjects.filter((label) => !list.includes(label))]);
    }
    await Promise.resolve(refresh()).catch(() => {});
    // The header shows the title the record now holds, and the position saves keep it there.
    if (meta.title && s === state && isDownloadedFile(s.currentFile, s) && typeof document !== 'undefined') setBookTitle(meta.title);
  } catch (err) {
    console.warn('catalogue metadata not applied:', err);
    return none;
  }
  return { cover: meta.cover ? storeCatalogueCover(libId, meta.cover, { update, refresh, coverImage }) : none.cover };
}

// The catalogue's picture replaces the stored cover once it is here as image data; when it cannot
// be fetched, the cover taken from the book stays. The record is read again inside the update, so
// whatever was written meanwhile (a reading position, the title) is kept.
async function storeCatalogueCover(libId, url, { update, refresh, coverImage }) {
  try {
    const cover = await coverImage(url);
    if (!cover) return false;
    const stored = await update(libId, (record) => (record ? mergeCatalogueMeta(record, { cover }) : null));
    if (!stored) return false;
    await Promise.resolve(refresh()).catch(() => {});
    return true;
  } catch (err) {
    console.warn('catalogue cover not applied:', err);
    return false;
  }
}
