// The MOBI/AZW/AZW3 loader: the text records joined and decoded in the book's encoding, the
// markup turned into paragraphs, then read as a plain-text book (its kind stays "mobi").

import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { loadTXT } from '../txt/txt-loader.js';
import { readMobiHeader, mobiHeaderProblem, readMobiText } from './mobi-format.js';
import { htmlToText } from '../text/markup-text.js';

export const MOBI_NO_TEXT_MESSAGE = 'Could not extract text from MOBI file';
const MARKUP = /<html|<body/i;

/** The refusal of a MOBI file before the open book is closed: too short, damaged, DRM, HUFF/CDIC. */
export function checkMOBIBeforeOpen(bytes) {
  if (!bytes || bytes.byteLength === 0) return null;
  try {
    const problem = mobiHeaderProblem(readMobiHeader(bytes));
    return problem ? `MOBI error: ${problem}` : null;
  } catch (err) {
    return `MOBI error: ${sanitizeErrMsg(err)}`;
  }
}

/** The reading text of a MOBI file (markup turned into paragraphs) and its own title. */
export function mobiBookText(bytes, DOMParserClass = globalThis.DOMParser) {
  const { header, text } = readMobiText(bytes);
  const plain = MARKUP.test(text) ? htmlToText(text, DOMParserClass) : text;
  return { title: header.title, text: plain };
}

// `resumePage` is the library record's last page: the text book opens there, as a TXT book does.
export async function loadMOBI(bytes, { isCurrent = () => true, resumePage = null } = {}) {
  try {
    setLoadMsg('Reading MOBI…', 10);
    showReaderMode('txt');
    state.fileType = 'mobi';
    const { title, text } = mobiBookText(bytes);
    if (!text.trim()) throw new Error(MOBI_NO_TEXT_MESSAGE);
    if (!isCurrent()) return;
    await loadTXT(text, { isCurrent, title, resumePage });
  } catch (err) {
    if (!isCurrent()) return;
    hideLoading();
    showDropZone();
    notify(`MOBI error: ${sanitizeErrMsg(err)}`);
  }
}

export function loadMobiFile({ bytes, isCurrent, resumePage }) {
  return loadMOBI(bytes, { isCurrent, resumePage });
}
