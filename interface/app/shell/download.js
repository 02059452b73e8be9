// Files offered to the user as downloads. The web view decides where a download lands, so the page
// only offers the bytes through a temporary link and releases the object address afterwards.

import { state } from './state.js';
import { notify } from './notices.js';
import { sanitizeErrMsg } from './text.js';
import { provided } from './providers.js';

export const OBJECT_URL_RELEASE_MS = 2000;

/** Offers `data` (bytes, a Blob or text) as a download named `fileName`. */
export function offerDownload(data, fileName, type = 'application/octet-stream', releaseMs = OBJECT_URL_RELEASE_MS) {
  // A plain array of byte values would otherwise be written out as its text.
  const part = Array.isArray(data) ? new Uint8Array(data) : data;
  const blob = part instanceof Blob ? part : new Blob([part], { type });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName || 'download';
  link.rel = 'noopener';
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), releaseMs);
}

function byteLength(bytes) {
  return bytes ? (bytes.byteLength ?? bytes.length ?? 0) : 0;
}

async function storedBytes(record, storage) {
  if (!record._nativeFs || typeof storage?.loadFile !== 'function') return null;
  try {
    const bytes = await storage.loadFile(record);
    return byteLength(bytes) > 0 ? bytes : null;
  } catch (err) {
    console.warn('stored book file could not be read:', err);
    return null;
  }
}

/**
 * Saves the open library book's file: from its stored book file when there is one, else from the
 * bytes of the open document. Every failure ends in a notice; it never throws.
 */
export async function downloadCurrentFile(deps = {}) {
  const libGet = deps.libGet ?? provided('libGet');
  const storage = deps.storage ?? provided('TavroStorage');
  try {
    if (!state._libId) {
      notify('File not in library');
      return;
    }
    const record = typeof libGet === 'function' ? await libGet(state._libId) : null;
    if (!record) {
      notify('Library record missing');
      return;
    }
    const bytes = (await storedBytes(record, storage)) ?? (byteLength(state.currentAB) > 0 ? state.currentAB : null);
    if (!bytes) {
      notify('This book uses location-only storage — open it once first, then try again');
      return;
    }
    offerDownload(bytes, record.name);
  } catch (err) {
    notify(`Download failed: ${sanitizeErrMsg(err?.message ?? err)}`);
  }
}
