// Drawing PDF pages: each page a bitmap on a canvas with a transparent layer of positioned lines
// on top, so the user can select text and highlights and search hits can be painted over it.
// A render can be overtaken by a newer one (a page turn while it runs); the render token lets the
// newest win.

import { state } from '../../shell/state.js';
import { callProvided } from '../../shell/providers.js';
import { createSupersedeSequence } from '../open-token.js';
import { JSON_PRECISION, createTextWidths, layoutTextLayer, lineStretch } from './pdf-text-layer.js';
import { neighbour } from '../neighbours.js';

const MARGIN_MARKS_DELAY_MS = 80;

const renders = createSupersedeSequence();
const renderingPages = new Set();

// One image buffer serves every render of the same size: the canvas copies it at once, and a
// fresh multi-megabyte buffer a page turn only waits for the collector.
let pageImage = null;

/** Pages whose render is under way (read by tests and the reset). */
export function pagesBeingRendered() {
  return new Set(renderingPages);
}

/** Forgets every render in flight, so that none of them can land (a new book, or the reset). */
export function abandonRenders() {
  renders.begin();
  renderingPages.clear();
  pageImage = null;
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

// Measures characters in the layer's fonts, to stretch each line's span over its line on the page.
let measuringContext = null;

const textWidth = createTextWidths((char, font) => {
  measuringContext ??= document.createElement('canvas').getContext('2d');
  if (!measuringContext) return 0;
  if (measuringContext.font !== font) measuringContext.font = font;
  return measuringContext.measureText(char).width;
});

/**
 * Fills `container` with one span per line and a space after each line, from the page's
 * structured text with its spans preserved, read as JSON in one call. The structured text is
 * freed whatever happens. Each span is stretched to its line's width on the page, so the words
 * inside it fall over their glyphs; the whole layer enters the document in one append.
 */
export function buildMupdfTextLayer(drawing, scale, bounds, container) {
  const structured = drawing.toStructuredText('preserve-spans');
  let pageJson;
  try {
    pageJson = JSON.parse(structured.asJSON(scale * JSON_PRECISION));
  } finally {
    destroyQuietly(structured);
  }
  const fragment = document.createDocumentFragment();
  for (const item of layoutTextLayer(pageJson, scale, bounds)) {
    if (item.kind === 'lineBreak') {
      fragment.appendChild(document.createTextNode(' '));
      continue;
    }
    const span = document.createElement('span');
    span.textContent = item.text;
    // Vertical writing is measured by horizontal advances: the full-width characters it is
    // written in advance one em either way.
    const stretch = lineStretch(item, textWidth(item.text, item.fontSize, item.fontFamily));
    span.style.cssText = spanStyle(item, stretch);
    fragment.appendChild(span);
  }
  container.appendChild(fragment);
}

const css = (n) => Math.round(n * 100) / 100;

/** The inline style of one line's span, in CSS pixels, stretched along the line by `stretch`. */
export function spanStyle({ left, top, fontSize, fontFamily, vertical = false }, stretch = 1) {
  const along = vertical ? `writing-mode:vertical-rl;transform:scaleY(${stretch.toFixed(4)})` : `transform:scaleX(${stretch.toFixed(4)})`;
  return (
    `position:absolute;white-space:pre;left:${css(left)}px;top:${css(top)}px;` +
    `font-size:${fontSize}px;font-family:${fontFamily};${along}`
  );
}

const newPixels = (width, height) => new Uint8ClampedArray(width * height * 4);

/** Runs `drawing` through `matrix` into `pixmap`, cleared to opaque white first. */
function paintOnWhite(drawing, matrix, pixmap, mupdf) {
  pixmap.clear(255);
  const device = new mupdf.DrawDevice(mupdf.Matrix.identity, pixmap);
  try {
    drawing.run(device, matrix);
    device.close();
  } finally {
    destroyQuietly(device);
  }
}

/**
 * The drawing of a page (a page or its display list: anything with `getBounds` and `run`) at
 * `scale` as opaque RGBA pixels { pixels, width, height }, written into `target(width, height)`'s
 * array (a new one by default). The page is drawn into a pixmap with an alpha channel cleared to
 * opaque white, which is the canvas's own pixel form, so the samples leave in one typed-array
 * copy; they are a view into the engine's memory, gone with the pixmap, which is freed here.
 */
export function drawPagePixels(drawing, scale, mupdf = engine(), target = newPixels) {
  const matrix = mupdf.Matrix.scale(scale, scale);
  const area = mupdf.Rect.transform(drawing.getBounds(), matrix);
  const pixmap = new mupdf.Pixmap(mupdf.ColorSpace.DeviceRGB, area, true);
  try {
    paintOnWhite(drawing, matrix, pixmap, mupdf);
    const width = pixmap.getWidth();
    const height = pixmap.getHeight();
    const rowBytes = width * 4;
    const stride = pixmap.getStride();
    const samples = pixmap.getPixels();
    const pixels = target(width, height);
    if (stride === rowBytes) {
      pixels.set(samples.subarray(0, rowBytes * height));
    } else {
      for (let y = 0; y < height; y += 1) pixels.set(samples.subarray(y * stride, y * stride + rowBytes), y * rowBytes);
    }
    return { pixels, width, height };
  } finally {
    destroyQuietly(pixmap);
  }
}

function renderPageImage(drawing, scale) {
  drawPagePixels(drawing, scale, engine(), (width, height) => {
    if (pageImage?.width !== width || pageImage.height !== height) pageImage = new ImageData(width, height);
    return pageImage.data;
  });
  return pageImage;
}

// The unseen draw goes in pieces, each a task of its own: on a cold engine the whole of it holds
// the thread for up to a second, in one piece far longer than a frame.
const REHEARSAL_BANDS = 4;
const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Draws band `k` of `bands` (top to bottom) of the drawing's pixels at `scale`, thrown away. */
function drawBand(drawing, scale, k, bands, mupdf = engine()) {
  const matrix = mupdf.Matrix.scale(scale, scale);
  const [x0, y0, x1, y1] = mupdf.Rect.transform(drawing.getBounds(), matrix);
  const top = y0 + ((y1 - y0) * k) / bands;
  const bottom = k === bands - 1 ? y1 : y0 + ((y1 - y0) * (k + 1)) / bands;
  const pixmap = new mupdf.Pixmap(mupdf.ColorSpace.DeviceRGB, [x0, Math.floor(top), x1, Math.ceil(bottom)], true);
  try {
    paintOnWhite(drawing, matrix, pixmap, mupdf);
  } finally {
    destroyQuietly(pixmap);
  }
}

/**
 * Draws page `index` of `doc` once without showing it: pixels and the text layer's JSON, both
 * thrown away. The engine's drawing code runs several times slower the first time it is used, so
 * an open does this while its text is read elsewhere, and page 1 then shows at the warm speed.
 * It goes a piece at a time (the page's content, bands of its pixels, its text), each after
 * `pause()`, and stops at once when `stillWanted()` turns false (the document may be freed then).
 * Nothing of the reader changes; any failure is left for the real render to report.
 */
export async function rehearsePageDraw(doc, index, scale, { stillWanted = () => true, pause = nextTask, bands = REHEARSAL_BANDS } = {}) {
  let page = null;
  let drawing = null;
  let structured = null;
  try {
    await pause();
    if (!stillWanted()) return;
    page = doc.loadPage(index);
    drawing = page.toDisplayList(true);
    for (let k = 0; k < bands; k += 1) {
      await pause();
      if (!stillWanted()) return;
      drawBand(drawing, scale, k, bands);
    }
    await pause();
    if (!stillWanted()) return;
    structured = drawing.toStructuredText('preserve-spans');
    structured.asJSON(scale * JSON_PRECISION);
  } catch {
    // the real render meets the same fault and reports it
  } finally {
    // A page holds its own reference to the document: freeing it after the reset freed the
    // document is sound, and frees the rest.
    destroyQuietly(structured);
    destroyQuietly(drawing);
    destroyQuietly(page);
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
  // Drawn once from pixels and never animated: a canvas kept in memory takes them as a copy,
  // where an accelerated one costs a texture upload and far more time a page.
  canvas.getContext('2d', { willReadFrequently: true }).putImageData(image, 0, 0);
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
    // Each line is stretched to the sum of its characters' measured advances: no kerning or
    // ligatures may change the width the browser lays it out at.
    fontKerning: 'none',
    fontVariantLigatures: 'none',
    fontWeight: 'normal',
    fontStyle: 'normal',
    // Dozens of positioned lines: containment keeps their layout to the layer's own box.
    contain: 'strict',
  });
  return layer;
}

/**
 * Takes the shown pages out of the area, their canvases emptied first: a removed canvas keeps
 * its pixels until the collector finds it, and page turns and new books outrun the collector.
 */
export function removeShownPages() {
  for (const wrap of document.querySelectorAll('#canvas-area .pdf-page-wrap')) {
    for (const canvas of wrap.querySelectorAll('canvas')) {
      canvas.width = 0;
      canvas.height = 0;
    }
    wrap.remove();
  }
}

/** Draws page p into the area; false when a newer render took over meanwhile. */
async function drawPage(p, token) {
  const doc = state.pdfDoc;
  const page = doc.loadPage(p - 1);
  let drawing = null;
  try {
    const bounds = page.getBounds();
    const scale = state.zoom;
    // The page's content is read once, into a display list that both the pixels and the text
    // layer are made from.
    drawing = page.toDisplayList(true);
    const image = renderPageImage(drawing, scale);
    // Drawing itself does not wait, but whatever runs between two pages (a spread's second
    // page, a highlight painter) may start a newer render: only the newest may land.
    if (!renders.isCurrent(token) || state.pdfDoc !== doc) return false;
    const { wrap, canvas } = pageMarkup(p, image);
    // The layer is filled before the page enters the document, so the spans are laid out once
    // with the page rather than each forcing its own pass.
    const layer = textLayerElement(p, canvas);
    wrap.appendChild(layer);
    try {
      buildMupdfTextLayer(drawing, scale, bounds, layer);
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
    destroyQuietly(drawing);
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
  removeShownPages();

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
