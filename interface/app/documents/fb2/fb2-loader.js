// The FictionBook loader: the XML read in its declared encoding, its titles and paragraphs taken
// once each, then read as a plain-text book (its kind stays "fb2").

import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { loadTXT } from '../txt/txt-loader.js';
import { readFb2 } from './fb2-format.js';

// The check before the open and the loader read the same bytes: the first reading is kept.
const readings = new WeakMap();

function readOnce(bytes) {
  if (!readings.has(bytes)) {
    try {
      readings.set(bytes, { book: readFb2(bytes) });
    } catch (error) {
      readings.set(bytes, { error });
    }
  }
  const reading = readings.get(bytes);
  if (reading.error) throw reading.error;
  return reading.book;
}

/** The refusal of a file that is not XML, before the open book is closed. */
export function checkFB2BeforeOpen(bytes) {
  if (!bytes || bytes.byteLength === 0) return null;
  try {
    readOnce(bytes);
    return null;
  } catch (err) {
    return `FB2 error: ${sanitizeErrMsg(err)}`;
  }
}

// `resumePage` is the library record's last page: the text book opens there, as a TXT book does.
export async function loadFB2(bytes, { isCurrent = () => true, resumePage = null } = {}) {
  try {
    setLoadMsg('Reading FB2…', 10);
    showReaderMode('txt');
    state.fileType = 'fb2';
    const { title, text } = readOnce(bytes);
    readings.delete(bytes);
    if (!isCurrent()) return;
    await loadTXT(text.trim(), { isCurrent, title, resumePage });
  } catch (err) {
    if (!isCurrent()) return;
    hideLoading();
    showDropZone();
    notify(`FB2 error: ${sanitizeErrMsg(err)}`);
  }
}

export function loadFb2File({ bytes, isCurrent, resumePage }) {
  return loadFB2(bytes, { isCurrent, resumePage });
}
