// Printing the open book: the reader never prints from the web view; it hands a PDF to the desktop's
// default PDF viewer, where the user prints. A PDF kept as a library book file is copied by the host
// itself; any other PDF goes over as its bytes; every other kind is typeset as a text PDF first.
import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg, cleanFileName } from '../shell/text.js';
import { libGet } from '../library/db.js';
import { failureText } from '../library/page-calls.js';
import { _buildTextPdfBytes } from './text-pdf.js';

export const PRINT_OPENED = 'Opened in your PDF viewer — press ⌘P / Ctrl+P to print';
export const PRINT_NO_BOOK = 'Open a book first';
export const PRINT_NO_BYTES = 'Re-open the book once, then print';
export const PRINT_NO_TEXT = 'Nothing to print yet — let the book finish loading';
export const PRINT_PREPARING = 'Preparing print…';

function invoke(command, args) {
  const native = globalThis.TavroNative;
  if (!native || typeof native.invoke !== 'function') {
    return Promise.reject(new Error('printing needs the desktop program'));
  }
  return native.invoke(command, args);
}

// The open book's bytes are a Uint8Array, or an ArrayBuffer on older paths.
function asBytes(buffer) {
  if (ArrayBuffer.isView(buffer)) return new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  if (buffer instanceof ArrayBuffer) return new Uint8Array(buffer);
  return new Uint8Array(0);
}

/** The print title: the book's title, else the display title made from its file name. */
export function printTitle(s = state) {
  return s.bookTitle || cleanFileName(s.fileName);
}

async function printStoredPdf(title, s, readRecord) {
  try {
    const record = await readRecord(s._libId);
    if (!record || record._nativeFs !== true) return false;
    await invoke('print_open_stored', { id: record.id, name: title });
    return true;
  } catch (err) {
    // The bytes in memory still print; a missing book file needs no notice of its own.
    console.warn('printing the stored book file failed:', err);
    return false;
  }
}

/** Chooses the route for the open book and hands its PDF to the host. Throws on failure. */
export async function _printViaOS(title, { s = state, buildPdf = _buildTextPdfBytes, readRecord = libGet } = {}) {
  if (s.fileType === 'pdf') {
    if (s._libId && (await printStoredPdf(title, s, readRecord))) {
      notify(PRINT_OPENED);
      return;
    }
    const bytes = asBytes(s.currentAB);
    if (bytes.length === 0) {
      notify(PRINT_NO_BYTES);
      return;
    }
    await invoke('print_open', { name: title, bytes });
    notify(PRINT_OPENED);
    return;
  }
  const text = s.fullText || '';
  if (!text.trim()) {
    notify(PRINT_NO_TEXT);
    return;
  }
  notify(PRINT_PREPARING);
  const pdf = await buildPdf(title, text);
  await invoke('print_open', { name: title, bytes: asBytes(pdf) });
  notify(PRINT_OPENED);
}

/** Prints the open book through the desktop's PDF viewer; every outcome is told by a notice. */
export async function printBook() {
  if (!state.fileName) {
    notify(PRINT_NO_BOOK);
    return;
  }
  try {
    await _printViaOS(printTitle(state));
  } catch (err) {
    console.error('print failed:', err);
    notify(`Print failed: ${sanitizeErrMsg(failureText(err))}`);
  }
}
