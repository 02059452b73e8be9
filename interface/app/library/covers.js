// Cover art: the stored cover taken from the book at its first save (first PDF page, the EPUB's
// cover image, the CBZ thumbnail, else a generated colour cover), the generated colour covers of
// the cards, and the scale-to-fill crop that brings every cover to 200 × 280.

import { state } from '../shell/state.js';
import { cleanFileName } from '../shell/text.js';

export const COVER_WIDTH = 200;
export const COVER_HEIGHT = 280;
const STORED_QUALITY = 0.82;
const GENERATED_QUALITY = 0.88;
const CUSTOM_QUALITY = 0.85;

/** Background, accent and title colour of each generated cover. */
export const COVER_PALETTES = Object.freeze([
  ['#1a3a5c', '#4a9eca', '#e8f4f8'],
  ['#6b1a1a', '#c94040', '#fdf0f0'],
  ['#1a4a2a', '#3a9a5a', '#f0fdf4'],
  ['#4a3a1a', '#c8960a', '#fdf8e8'],
  ['#3a1a5c', '#8a5ada', '#f5f0fd'],
  ['#1a3a4a', '#2a8a9a', '#f0fafa'],
  ['#5c3a1a', '#c87030', '#fdf4e8'],
  ['#1a1a3a', '#5050c0', '#f0f0fd'],
  ['#3a1a1a', '#a04040', '#fdf0f0'],
  ['#0a2a1a', '#208060', '#eefaf5'],
  ['#2a2a0a', '#908020', '#fdfbea'],
  ['#2c1654', '#7952c2', '#f3eeff'],
].map(([bg, accent, title]) => Object.freeze({ bg, accent, title })));

const TITLE_FONT = 'bold 13px "IBM Plex Sans", sans-serif';
const TYPE_FONT = '11px "IBM Plex Sans", sans-serif';
const TITLE_LINE_WIDTH = 155;
const MAX_TITLE_LINES = 7;

/** 31-based string hash over UTF-16 code units, wrapped to 32 bits; never negative. */
export function hashCode(text) {
  let h = 0;
  const s = String(text ?? '');
  for (let i = 0; i < s.length; i += 1) h = (Math.imul(h, 31) + s.charCodeAt(i)) | 0;
  return Math.abs(h);
}

export function paletteFor(descriptor) {
  const key = descriptor?.id || descriptor?.name || '';
  return COVER_PALETTES[hashCode(key) % COVER_PALETTES.length];
}

/** Greedy line breaking: a word that would push a line past `maxWidth` starts the next one. */
export function wrapTitle(text, measure, maxWidth = TITLE_LINE_WIDTH) {
  const words = String(text).split(/\s+/).filter(Boolean);
  const lines = [];
  let line = '';
  for (const word of words) {
    const candidate = line ? `${line} ${word}` : word;
    if (line && measure(candidate) > maxWidth) {
      lines.push(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  if (line) lines.push(line);
  return lines;
}

/** The first title baseline: lower for short titles, never above y 40. */
export function firstTitleBaseline(lineCount) {
  return Math.max(40, 100 - 16 * lineCount);
}

function makeCanvas(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

// The generated covers share one canvas: making a canvas and its context costs several times what
// drawing and encoding a cover does, and a scroll of the library draws a dozen covers at once. Each
// cover paints every pixel of it (the opaque background first), so nothing of the one before stays.
let coverCanvas = null;
function sharedCoverCanvas(width, height) {
  coverCanvas ??= makeCanvas(width, height);
  return coverCanvas;
}

/** A generated colour cover for a record-like descriptor {id, name, title, fileType}. */
export function generateColorCover(descriptor = {}, createCanvas = sharedCoverCanvas) {
  const canvas = createCanvas(COVER_WIDTH, COVER_HEIGHT);
  // The picture is read back at once as a JPEG: a canvas kept in memory, not an accelerated one,
  // whose every read back waits for the GPU (and whose first use stalls the page).
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  ctx.globalAlpha = 1;
  const palette = paletteFor(descriptor);

  ctx.fillStyle = palette.bg;
  ctx.fillRect(0, 0, COVER_WIDTH, COVER_HEIGHT);

  ctx.fillStyle = 'rgba(255,255,255,0.04)';
  for (let y = 0; y <= 272; y += 8) ctx.fillRect(0, y, COVER_WIDTH, 1);

  ctx.fillStyle = palette.accent;
  ctx.fillRect(0, 0, 5, COVER_HEIGHT);
  ctx.globalAlpha = 0.3;
  ctx.fillRect(0, 240, COVER_WIDTH, 40);
  ctx.globalAlpha = 1;

  const title = String(descriptor.title || cleanFileName(descriptor.name || '')).toUpperCase();
  ctx.font = TITLE_FONT;
  ctx.textAlign = 'left';
  ctx.fillStyle = palette.title;
  const lines = wrapTitle(title, (text) => ctx.measureText(text).width);
  const first = firstTitleBaseline(lines.length);
  ctx.globalAlpha = 0.95;
  lines.slice(0, MAX_TITLE_LINES).forEach((line, i) => ctx.fillText(line, 18, first + 20 * i));

  ctx.font = TYPE_FONT;
  ctx.fillStyle = palette.accent;
  ctx.globalAlpha = 0.7;
  ctx.fillText(String(descriptor.fileType || '').toUpperCase(), 18, 258);
  ctx.globalAlpha = 1;

  return canvas.toDataURL('image/jpeg', GENERATED_QUALITY);
}

/** Draws `source` (of natural size sw × sh) scaled to fill width × height and centred. */
export function drawToFill(ctx, source, sw, sh, width, height) {
  const scale = Math.max(width / sw, height / sh);
  const dw = sw * scale;
  const dh = sh * scale;
  ctx.drawImage(source, (width - dw) / 2, (height - dh) / 2, dw, dh);
}

function decodeImage(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('image load failed'));
    img.src = src;
  });
}

/** The image scaled to fill and centred, as a JPEG; an undecodable image comes back unchanged. */
export async function cropToDataUrl(dataUrl, width, height, { loadImage = decodeImage, createCanvas = makeCanvas } = {}) {
  try {
    const img = await loadImage(dataUrl);
    const canvas = createCanvas(width, height);
    drawToFill(canvas.getContext('2d'), img, img.naturalWidth || img.width, img.naturalHeight || img.height, width, height);
    return canvas.toDataURL('image/jpeg', STORED_QUALITY);
  } catch {
    return dataUrl;
  }
}

export function blobToDataUrl(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error ?? new Error('read failed'));
    reader.readAsDataURL(blob);
  });
}

/** A user's image file as a 200 × 280 JPEG (quality 0.85); fails with "image load failed". */
export async function _resizeImageFileToCover(file) {
  const url = URL.createObjectURL(file);
  try {
    const img = await decodeImage(url);
    const canvas = makeCanvas(COVER_WIDTH, COVER_HEIGHT);
    drawToFill(canvas.getContext('2d'), img, img.naturalWidth, img.naturalHeight, COVER_WIDTH, COVER_HEIGHT);
    return canvas.toDataURL('image/jpeg', CUSTOM_QUALITY);
  } finally {
    URL.revokeObjectURL(url);
  }
}

function release(thing) {
  try {
    if (thing && typeof thing.close === 'function') thing.close();
    else if (thing && typeof thing.destroy === 'function') thing.destroy();
  } catch {
    // releasing is best effort
  }
}

/** The first page of the open PDF, rendered small and cropped to 200 × 280. */
export async function extractPDFCover(s = state, mupdf = globalThis.mupdf) {
  if (!s.pdfDoc || !mupdf) return null;
  let page = null;
  let pixmap = null;
  let bitmap = null;
  try {
    page = s.pdfDoc.loadPage(0);
    const [x0, y0, x1, y1] = page.getBounds();
    const width = x1 - x0;
    const height = y1 - y0;
    const scale = Math.min(280 / width, 400 / height, 1.5);
    pixmap = page.toPixmap(mupdf.Matrix.scale(scale, scale), mupdf.ColorSpace.DeviceRGB, false);
    const png = pixmap.asPNG();
    bitmap = await createImageBitmap(new Blob([png], { type: 'image/png' }));
    const cover = makeCanvas(COVER_WIDTH, COVER_HEIGHT);
    drawToFill(cover.getContext('2d'), bitmap, bitmap.width, bitmap.height, COVER_WIDTH, COVER_HEIGHT);
    return cover.toDataURL('image/jpeg', STORED_QUALITY);
  } finally {
    release(bitmap);
    release(pixmap);
    release(page);
  }
}

const IMAGE_NAME = /\.(jpe?g|png|gif|webp)$/i;
const FIXED_COVER_PATHS = [
  'cover.jpg', 'cover.jpeg', 'cover.png', 'images/cover.jpg', 'images/cover.jpeg', 'OEBPS/cover.jpg',
  'OEBPS/images/cover.jpg', 'OEBPS/cover.jpeg', 'OPS/cover.jpg', 'OPS/images/cover.jpg',
];
const LARGEST_IMAGE_LIMIT = 5000000;

function mimeOf(name) {
  const ext = name.toLowerCase().split('.').pop();
  return { jpg: 'image/jpeg', jpeg: 'image/jpeg', png: 'image/png', gif: 'image/gif', webp: 'image/webp' }[ext] ?? 'application/octet-stream';
}

function coverReference(opf) {
  const patterns = [
    /<meta[^>]*\bname\s*=\s*["']cover["'][^>]*\bcontent\s*=\s*["']([^"']+)["']/i,
    /<item[^>]*\bid\s*=\s*["']cover[^"']*["'][^>]*\bhref\s*=\s*["']([^"']+)["']/i,
    /<item[^>]*\bhref\s*=\s*["']([^"']+)["'][^>]*\bid\s*=\s*["']cover[^"']*["']/i,
  ];
  for (const pattern of patterns) {
    const match = opf.match(pattern);
    if (match) return match[1];
  }
  return null;
}

function uncompressedSize(entry) {
  return entry?._data?.uncompressedSize ?? 0;
}

/** The EPUB's cover image as a data URL, by the package's own reference, known paths, or size. */
export async function extractEPUBCover(bytes, JSZip = globalThis.JSZip) {
  if (!JSZip || !bytes) return null;
  const zip = await JSZip.loadAsync(bytes);
  const entryAt = (path) => {
    const entry = path ? zip.file(path) : null;
    return entry && !entry.dir ? entry : null;
  };
  // A package's "cover" item is often the cover page (XHTML), not its picture: only an image
  // counts as the cover, so the search goes on to the package's images.
  const imageAt = (path) => {
    const entry = entryAt(path);
    return entry && IMAGE_NAME.test(entry.name) ? entry : null;
  };
  let found = null;
  const container = await entryAt('META-INF/container.xml')?.async('string');
  const opfPath = container?.match(/full-path\s*=\s*["']([^"']*\.opf)["']/i)?.[1];
  const opf = opfPath ? await entryAt(opfPath)?.async('string') : null;
  if (opf) {
    const folder = opfPath.includes('/') ? opfPath.slice(0, opfPath.lastIndexOf('/') + 1) : '';
    const reference = coverReference(opf);
    if (reference) {
      const at = opf.indexOf(`id="${reference}"`);
      const imagePath = at >= 0 ? (opf.slice(at, at + 200).match(/href\s*=\s*["']([^"']+)["']/i)?.[1] ?? reference) : reference;
      found = imageAt(folder + imagePath) ?? imageAt(imagePath);
    }
    if (!found) {
      const href = opf.match(/<item[^>]*\bmedia-type\s*=\s*["']image\/(?:jpeg|png|gif|webp)["'][^>]*\bhref\s*=\s*["']([^"']+)["']/i)?.[1];
      if (href) found = imageAt(folder + href) ?? imageAt(href);
    }
  }
  for (const path of FIXED_COVER_PATHS) {
    if (found) break;
    found = entryAt(path) ?? entryAt(path.toUpperCase());
  }
  if (!found) {
    let best = null;
    zip.forEach((name, entry) => {
      if (entry.dir || !IMAGE_NAME.test(name)) return;
      const size = uncompressedSize(entry);
      if (size > 0 && size < LARGEST_IMAGE_LIMIT && (!best || size > uncompressedSize(best))) best = entry;
    });
    found = best;
  }
  if (!found) return null;
  const data = await found.async('uint8array');
  return blobToDataUrl(new Blob([data], { type: mimeOf(found.name) }));
}

/** The cover taken at a book's first save; any failure gives null (the record has no cover). */
export async function extractCover(fileType, bytes, s = state) {
  try {
    if (fileType === 'pdf') return await extractPDFCover(s);
    if (fileType === 'epub') return await extractEPUBCover(bytes);
    if (fileType === 'cbz' && s._cbzCoverDataUrl) return s._cbzCoverDataUrl;
    return generateColorCover({ id: s._libId || s.fileName, name: s.fileName, title: s.bookTitle || '', fileType });
  } catch (err) {
    console.warn('cover extraction failed:', err);
    return null;
  }
}
