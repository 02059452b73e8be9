// Zoom of comic pages. A comic page is shown whole in the reading area (a small scan enlarged to
// fill it), and the zoom multiplies that size: 100 % is the whole page, fit to width makes the
// page as wide as the area. Pages are images, so a zoom only resizes the one on screen.

import { state } from '../shell/state.js';

export const COMIC_FIT_MARGIN = 48;
const ZOOM_MIN = 0.4;
const ZOOM_MAX = 3.0;

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

/** The scale that shows a page of natural size w × h whole in an area of areaW × areaH. */
export function comicFitScale(w, h, areaW, areaH) {
  if (!(w > 0 && h > 0 && areaW > 0 && areaH > 0)) return 1;
  return Math.min(areaW / w, areaH / h);
}

/** The size a page is shown at: fitted whole, times the zoom. */
export function comicPageSize(w, h, areaW, areaH, zoom = 1) {
  const scale = comicFitScale(w, h, areaW, areaH) * (Number(zoom) > 0 ? Number(zoom) : 1);
  return { width: Math.round(w * scale), height: Math.round(h * scale) };
}

/** The zoom at which the page is as wide as the area less the margin, within the zoom's bounds. */
export function comicFitWidthZoom(w, h, areaW, areaH, margin = COMIC_FIT_MARGIN) {
  const fitted = w * comicFitScale(w, h, areaW, areaH);
  if (!(fitted > 0) || !(areaW > margin)) return 1;
  return clamp((areaW - margin) / fitted, ZOOM_MIN, ZOOM_MAX);
}

function area() {
  return globalThis.document?.getElementById('canvas-area') ?? null;
}

/** The comic page on screen, or null. */
export function shownComicPage() {
  return globalThis.document?.querySelector('#txt-viewer img.cbz-page') ?? null;
}

/** Sizes a comic page image for the area and the current zoom (once it knows its own size). */
export function sizeComicImage(img) {
  const box = area();
  if (!img?.naturalWidth || !box) return;
  const { width, height } = comicPageSize(img.naturalWidth, img.naturalHeight, box.clientWidth, box.clientHeight, state.zoom);
  Object.assign(img.style, { width: `${width}px`, height: `${height}px`, maxWidth: 'none', maxHeight: 'none' });
}

/** Applies the current zoom to the comic page on screen. */
export function applyComicZoom() {
  const img = shownComicPage();
  if (img) sizeComicImage(img);
}

/** The zoom that fits the comic page on screen to the area's width, or null without one. */
export function comicFitWidth() {
  const img = shownComicPage();
  const box = area();
  if (!img?.naturalWidth || !box) return null;
  return comicFitWidthZoom(img.naturalWidth, img.naturalHeight, box.clientWidth, box.clientHeight);
}
