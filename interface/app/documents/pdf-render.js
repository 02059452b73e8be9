// Drawing PDF pages: each page a bitmap on a canvas with a transparent layer of positioned words
// on top, so the user can select text and highlights and search hits can be painted over it.
// A render can be overtaken by a newer one (a page turn while it runs); the render token lets the
// newest win.

import { state } from '../shell/state.js';
import { callProvided } from '../shell/providers.js';
import { createSupersedeSequence } from './open-token.js';
import { layoutTextLayer } from './pdf-text-layer.js';
import { neighbour } from './neighbours.js';

const MARGIN_MARKS_DELAY_MS = 80;

const renders = createSupersedeSequence();
const renderingPages = new Set();

/** Pages whose render is under way (read by tests and the reset). */
export function pagesBeingRendered() {
  return new Set(renderingPages);
}

/** Forgets every render in flight, so that none of them can land (a new book, or the reset). */
export function abandonRenders() {
  renders.begin();
  renderingPages.clear();
}

function engine() {
  return globalThis.mupdf;
}

/** Pages to draw for a request of page n: n, and n + 1 in spread mode, within the book. */
export function pagesToDraw(n, spreadMode, totalPages) {
  const wanted = spreadMode ? [n, n + 1] : [n];
  return wanted.filter((p) => p >= 1 && p <= totalPages);
}

function destroyQuietly(object) {
  try {
    object?.destroy?.();
  } catch (err) {
    console.warn('freeing a PDF engine object failed:', err);
  }
}

/**
 * Fills `container` with one span per word and a space after each line, from the page's
 * structured text with its spans preserved. The structured text is freed whatever happens.
 * Each span's geometry goes in as one style text (one parse instead of seven property writes),
 * and the whole layer enters the document in one append, so a dense page costs one layout.
 */
export function buildMupdfTextLayer(page, scale, bounds, container) {
  const structured = page.toStructuredText('preserve-spans');
  try {
    const fragment = document.createDocumentFragment();
    for (const item of layoutTextLayer(structured, scale, bounds)) {
      if (item.kind === 'lineBreak') {
        fragment.appendChild(document.createTextNode(' '));
        continue;
      }
      const span = document.createElement('span');
      span.textContent = item.text;
      span.style.cssText = spanStyle(item);
      fragment.appendChild(span);
    }
    container.appendChild(fragment);
  } finally {
    destroyQuietly(structured);
  }
}

/** The inline style of one word's span, in CSS pixels. */
export function spanStyle({ left, top, width, height, fontSize }) {
  return (
    `position:absolute;white-space:pre;left:${left}px;top:${top}px;` +
    `width:${width}px;height:${height}px;font-size:${fontSize}px`
  );
}

// Little-endian machines (all the program runs on) store RGBA bytes as 0xAABBGGRR words; the
// byte loop is the fallback that holds everywhere.
const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

/**
 * Opaque RGBA pixels from RGB samples (3 bytes a pixel, rows `stride` bytes apart), the form a
 * canvas takes directly: encoding a PNG in the engine and decoding it in the browser costs
 * several times as much as drawing the page.
 */
export function opaqueRgbaFromRgb(samples, width, height, stride = width * 3) {
  const rgba = new Uint8ClampedArray(width * height * 4);
  if (LITTLE_ENDIAN) {
    const words = new Uint32Array(rgba.buffer);
    let out = 0;
    for (let y = 0; y < height; y += 1) {
      const end = y * stride + width * 3;
      for (let i = y * stride; i < end; i += 3) {
        words[out] = 0xff000000 | (samples[i + 2] << 16) | (samples[i + 1] << 8) | samples[i];
        out += 1;
      }
    }
    return rgba;
  }
  let out = 0;
  for (let y = 0; y < height; y += 1) {
    const end = y * stride + width * 3;
    for (let i = y * stride; i < end; i += 3) {
      rgba[out] = samples[i];
      rgba[out + 1] = samples[i + 1];
      rgba[out + 2] = samples[i + 2];
      rgba[out + 3] = 255;
      out += 4;
    }
  }
  return rgba;
}

/**
 * The page drawn at `scale` in device RGB without alpha, as image data; pixmap freed here. The
 * samples are a view into the engine's memory, so they are copied out before the pixmap goes.
 */
function renderPageImage(page, scale) {
  const mupdf = engine();
  const pixmap = page.toPixmap(mupdf.Matrix.scale(scale, scale), mupdf.ColorSpace.DeviceRGB, false);
  try {
    const width = pixmap.getWidth();
    const height = pixmap.getHeight();
    const rgba = opaqueRgbaFromRgb(pixmap.getPixels(), width, height, pixmap.getStride());
    return new ImageData(rgba, width, height);
  } finally {
    destroyQuietly(pixmap);
  }
}

function pageMarkup(p, image) {
  const wrap = document.createElement('div');
  wrap.className = 'pdf-page-wrap fadein';
  wrap.dataset.page = String(p);
  wrap.style.position = 'relative';
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  canvas.style.cssText = `width:${image.width}px;height:${image.height}px;display:block;user-select:none`;
  canvas.getContext('2d').putImageData(image, 0, 0);
  const badge = document.createElement('div');
  badge.className = 'page-num-badge';
  badge.textContent = String(p);
  wrap.append(canvas, badge);
  return { wrap, canvas };
}

// The layer's placement is set inline as well as by the stylesheet: a layer that is not exactly
// over the canvas, or whose text is visible, would be worse than no layer.
function textLayerElement(p, canvas) {
  const layer = document.createElement('div');
  layer.className = 'textLayer pdf-text-layer';
  layer.dataset.page = String(p);
  Object.assign(layer.style, {
    position: 'absolute',
    left: '0',
    top: '0',
    width: `${canvas.width}px`,
    height: `${canvas.height}px`,
    zIndex: '2',
    lineHeight: '1',
    color: 'transparent',
    // Hundreds of positioned words: containment keeps their layout to the layer's own box.
    contain: 'strict',
  });
  return layer;
}

/** Draws page p into the area; false when a newer render took over meanwhile. */
async function drawPage(p, token) {
  const doc = state.pdfDoc;
  const page = doc.loadPage(p - 1);
  try {
    const bounds = page.getBounds();
    const scale = state.zoom;
    const image = renderPageImage(page, scale);
    // Drawing itself does not wait, but whatever runs between two pages (a spread's second
    // page, a highlight painter) may start a newer render: only the newest may land.
    if (!renders.isCurrent(token) || state.pdfDoc !== doc) return false;
    const { wrap, canvas } = pageMarkup(p, image);
    // The layer is filled before the page enters the document, so the spans are laid out once
    // with the page rather than each forcing its own pass.
    const layer = textLayerElement(p, canvas);
    wrap.appendChild(layer);
    try {
      buildMupdfTextLayer(page, scale, bounds, layer);
    } catch (err) {
      console.warn(`text layer of page ${p} failed:`, err);
    }
    document.getElementById('canvas-area')?.appendChild(wrap);
    try {
      neighbour('applyTxtHighlights')(layer, p);
    } catch {
      // a highlight that cannot be painted must not cost the page
    }
    if (state._lastSearch) setTimeout(() => neighbour('paintPDFSearchHighlights')(), 0);
    return true;
  } finally {
    destroyQuietly(page);
  }
}

/**
 * Shows page n (and n + 1 in spread mode) in place of whatever is shown. Resolves when done;
 * does nothing without a document. Only the newest render changes the page shown.
 */
export async function renderPDFPage(n) {
  if (!state.pdfDoc) return;
  const token = renders.begin();
  renderingPages.clear();
  const turning = n !== state.currentPage;
  if (turning && neighbour('isSpeaking')()) neighbour('ttsStop')();
  document.querySelectorAll('#canvas-area .pdf-page-wrap').forEach((el) => el.remove());

  for (const p of pagesToDraw(n, state.spreadMode, state.totalPages)) {
    if (renderingPages.has(p)) continue;
    renderingPages.add(p);
    try {
      if (!(await drawPage(p, token))) return;
    } catch (err) {
      console.error(`page ${p} could not be rendered:`, err);
    } finally {
      renderingPages.delete(p);
    }
  }
  if (!renders.isCurrent(token)) return;
  // A new page starts at its top; a zoom or spread change of the same page keeps the place.
  if (turning) {
    const area = document.getElementById('canvas-area');
    if (area) area.scrollTop = 0;
  }
  state.currentPage = n;
  const input = document.getElementById('page-input');
  if (input) input.value = String(n);
  callProvided('updateProgress');
  setTimeout(() => neighbour('renderMarginMarks')(), MARGIN_MARKS_DELAY_MS);
}
