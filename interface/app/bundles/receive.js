// Opening a received bundle. The whole bundle is read and checked while the book on screen is
// still open (a pre-open check of the `tvb` kind), so a truncated, oversized or malformed bundle is
// refused without costing the reader its book; the book inside must also pass its own kind's
// checks there. Then `loadTvbBundle` holds the received annotations and hands the book to
// `loadFile`, marking that open as the bundle's own so that its reset keeps them.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { showLoading, setLoadMsg, hideLoading } from '../shell/loading.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { getFileType } from '../documents/file-types.js';
import { loadFile, preOpenProblem } from '../documents/load-file.js';
import { showDropZone } from '../documents/reading-surface.js';
import { readBundle } from './read.js';
import { holdReceived } from './received.js';

export const OPENING_MESSAGE = 'Opening .tvb bundle…';
export const ERROR_PREFIX = '.tvb error: ';

// The bundles read by the check, by the very bytes `loadFile` then hands over.
const readBundles = new WeakMap();

function zipReader() {
  return globalThis.window?.JSZip ?? globalThis.JSZip;
}

/** The pre-open check of the `tvb` kind: null, or the notice that refuses the bundle. */
export async function checkBundle(bytes, { JSZip = zipReader() } = {}) {
  // `loadFile` shows its overlay while the checks run; reading a large bundle takes a moment.
  if (globalThis.document) setLoadMsg(OPENING_MESSAGE, 10);
  let bundle;
  try {
    bundle = await readBundle(bytes, JSZip);
  } catch (err) {
    console.warn('bundle refused:', err);
    return ERROR_PREFIX + sanitizeErrMsg(err);
  }
  if (bytes && typeof bytes === 'object') readBundles.set(bytes, bundle);
  return preOpenProblem(getFileType(bundle.bookName), bundle.bookBytes);
}

function failBundle(err) {
  console.error('bundle not opened:', err);
  hideLoading();
  showDropZone();
  notify(ERROR_PREFIX + sanitizeErrMsg(err));
}

/** Opens a bundle's book with its received annotations held apart. Reports its own failures. */
export async function loadTvbBundle(bytes, { JSZip = zipReader(), open = loadFile } = {}) {
  showLoading(OPENING_MESSAGE, 10);
  let bundle;
  try {
    bundle = readBundles.get(bytes) ?? (await readBundle(bytes, JSZip));
  } catch (err) {
    failBundle(err);
    return;
  }
  readBundles.delete(bytes);
  const file = new File([bundle.bookBytes], bundle.bookName);
  hideLoading();
  holdReceived(bundle);
  // The open of the bundle's own book keeps what was just held; `loadFile` takes the mark at once.
  state._tvbOwnBookOpen = true;
  try {
    open(file);
  } finally {
    state._tvbOwnBookOpen = false;
  }
}
