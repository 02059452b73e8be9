// Warming a text worker's engine: the engine's code runs interpreted until it has run enough to be
// compiled, so a worker's first pages read several times slower than later ones (and the code,
// shared by every thread that instantiated the same compiled module, runs slow for the page's own
// first render too). A worker made ahead of need reads a small document it writes itself a few
// times over, before any book waits. The document is made the way real books are: compressed
// content streams, and an embedded TrueType font both as a simple font (WinAnsi) and as a Type0
// font (Identity-H), so the paths a book's pages take are the ones warmed; one page is also drawn
// as the reader draws a page (pixels and the text layer's structured text).

const WARMUP_PAGES = 3;
const WARMUP_LINES = 40;
const WARMUP_ROUNDS = 4;
const WARMUP_SCALE = 1.1;
const SENTENCE = 'It is a truth universally acknowledged, that a single man in possession of a good fortune';

// A line of text in the simple font: WinAnsi bytes in a PDF string.
function simpleLine(k) {
  return `BT /F1 11 Tf 40 ${760 - k * 18} Td (${SENTENCE}, line ${k}.) Tj ET`;
}

// A line of text in the Type0 font: two-byte glyph ids.
function type0Line(font, k) {
  const glyphs = Array.from(`${SENTENCE}, line ${k}.`, (c) => font.encodeCharacter(c.codePointAt(0)).toString(16).padStart(4, '0'));
  return `BT /F2 11 Tf 40 ${760 - k * 18} Td <${glyphs.join('')}> Tj ET`;
}

function warmupDocumentBytes(mupdf, fontFile) {
  const builder = new mupdf.PDFDocument();
  const font = fontFile ? new mupdf.Font('Warmup', fontFile) : new mupdf.Font('Times-Roman');
  try {
    const fonts = { F1: builder.addSimpleFont(font) };
    if (fontFile) fonts.F2 = builder.addFont(font);
    const resources = builder.addObject({ Font: fonts });
    for (let page = 0; page < WARMUP_PAGES; page += 1) {
      const useType0 = fontFile && page % 2 === 1;
      const lines = Array.from({ length: WARMUP_LINES }, (_, k) => (useType0 ? type0Line(font, k) : simpleLine(k)));
      builder.insertPage(-1, builder.addPage([0, 0, 612, 792], 0, resources, lines.join('\n')));
    }
    const saved = builder.saveToBuffer('compress');
    try {
      return saved.asUint8Array().slice();
    } finally {
      saved.destroy();
    }
  } finally {
    font.destroy();
    builder.destroy();
  }
}

// One page drawn as the reader draws it: a display list, opaque pixels, the spans' structured text.
function drawAsShown(mupdf, doc) {
  const page = doc.loadPage(0);
  let list = null;
  let pixmap = null;
  let device = null;
  let structured = null;
  try {
    list = page.toDisplayList(true);
    const matrix = mupdf.Matrix.scale(WARMUP_SCALE, WARMUP_SCALE);
    pixmap = new mupdf.Pixmap(mupdf.ColorSpace.DeviceRGB, mupdf.Rect.transform(list.getBounds(), matrix), true);
    pixmap.clear(255);
    device = new mupdf.DrawDevice(mupdf.Matrix.identity, pixmap);
    list.run(device, matrix);
    device.close();
    structured = list.toStructuredText('preserve-spans');
    structured.asJSON(WARMUP_SCALE);
  } finally {
    for (const object of [structured, device, pixmap, list, page]) object?.destroy?.();
  }
}

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * Reads the warm-up document's text a few times with `readPageText` and draws a page of it, a
 * page at a time, each on a task of its own; it stops as soon as `stop()` is true (a book's pages
 * are waiting: reading them warms the engine as well). Any failure is harmless. `fontFile` is a
 * TrueType font's bytes (without it, a built-in font serves).
 */
export async function warmTextEngine(mupdf, openDocument, readPageText, { fontFile = null, stop = () => false, pause = nextTask } = {}) {
  try {
    if (stop()) return;
    const bytes = warmupDocumentBytes(mupdf, fontFile);
    for (let round = 0; round < WARMUP_ROUNDS; round += 1) {
      for (let page = 0; page < WARMUP_PAGES + (round === 0 ? 1 : 0); page += 1) {
        await pause();
        if (stop()) return;
        const doc = openDocument(mupdf, bytes);
        try {
          if (page < WARMUP_PAGES) readPageText(doc, page);
          else drawAsShown(mupdf, doc);
        } finally {
          doc.destroy();
        }
      }
    }
  } catch {
    // a worker that could not warm up reads cold
  } finally {
    try {
      mupdf.emptyStore?.();
    } catch {
      // the store is only a cache
    }
  }
}
