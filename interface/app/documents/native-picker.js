// The desktop's open dialog through the native bridge, and the chosen file read into a file object
// that carries its path and its bytes: the one picker behind the reader's Open buttons and the
// library's storage adapter (`TavroFiles.openPicker`).

import { OPENABLE_EXTENSIONS, isTooLargeRefusal, tooLargeFile } from './file-types.js';

/** Bytes as the bridge returns them (a Uint8Array, an ArrayBuffer, a view or a list of numbers) as a Uint8Array. */
export function asUint8(bytes) {
  if (bytes instanceof Uint8Array) return bytes;
  if (bytes instanceof ArrayBuffer) return new Uint8Array(bytes);
  if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  return Uint8Array.from(bytes);
}

/** The text after the last "/" or "\" of a path. */
export function fileNameFromPath(path) {
  const parts = String(path).split(/[\\/]/);
  return parts[parts.length - 1] || String(path);
}

/**
 * The open dialog of `bridge` with `filters` (by default one filter named "Books" with every
 * extension the reader opens), then the chosen file read whole; null when the user cancels. A file
 * the host will not read as over the limit comes back as its stand-in (`tooLargeFile`).
 */
export async function pickFileThrough(bridge, filters) {
  const path = await bridge.openDialog({
    multiple: false,
    directory: false,
    filters: filters ?? [{ name: 'Books', extensions: [...OPENABLE_EXTENSIONS] }],
  });
  const chosen = Array.isArray(path) ? path[0] : path;
  if (!chosen) return null;
  let bytes;
  try {
    bytes = asUint8(await bridge.readFile(chosen));
  } catch (error) {
    if (isTooLargeRefusal(error)) return tooLargeFile(fileNameFromPath(chosen), chosen);
    throw error;
  }
  const file = new File([bytes], fileNameFromPath(chosen));
  // The path the file was read from, as every file the desktop hands over carries it.
  Object.defineProperty(file, '_nativePath', { value: chosen, enumerable: true });
  // Kept beside the file: opening it then needs no read back (see load-file.js).
  Object.defineProperty(file, '_readBytes', { value: bytes });
  return file;
}
