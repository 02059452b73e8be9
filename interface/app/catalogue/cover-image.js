// The cover of a downloaded catalogue book, kept as image data in its record: the catalogue gives
// only an address, and a record whose cover is an address would need the network wherever the
// cover is shown, printed into a report or carried in a backup.
import { isWebAddress } from './addresses.js';
import { _resizeImageFileToCover } from '../library/covers.js';

// A cover picture is a few hundred kilobytes; anything much larger is not one.
export const COVER_DOWNLOAD_LIMIT = 8 * 1024 * 1024;

/**
 * The picture at `url` as a 200 × 280 JPEG data URL, or null when it cannot be fetched or is not
 * an image the page can draw. Never rejects.
 */
export async function embeddedCover(url, deps = {}) {
  const {
    fetch = (...args) => globalThis.fetch(...args),
    toCover = (blob) => _resizeImageFileToCover(blob),
  } = deps;
  if (!isWebAddress(url)) return null;
  try {
    const response = await fetch(url, { maxBytes: COVER_DOWNLOAD_LIMIT });
    if (!response.ok) return null;
    const type = response.headers?.get?.('content-type') || 'image/jpeg';
    if (!/^image\//i.test(type)) return null;
    const blob = new Blob([await response.arrayBuffer()], { type });
    const cover = await toCover(blob);
    return typeof cover === 'string' && cover.startsWith('data:image/') ? cover : null;
  } catch (err) {
    console.warn('catalogue cover not kept:', err);
    return null;
  }
}
