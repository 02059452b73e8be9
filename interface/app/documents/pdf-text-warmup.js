// Warming a text worker's engine: the engine's code runs interpreted until it has run enough to be
// compiled, so a worker's first pages read several times slower than later ones. A worker made
// ahead of need reads a small document it writes itself a few times over, before any book waits.

const WARMUP_PAGES = 3;
const WARMUP_LINES = 40;
const WARMUP_ROUNDS = 4;

function warmupDocumentBytes(mupdf) {
  const builder = new mupdf.PDFDocument();
  const serif = new mupdf.Font('Times-Roman');
  try {
    const resources = builder.addObject({ Font: { F1: builder.addSimpleFont(serif) } });
    for (let page = 0; page < WARMUP_PAGES; page += 1) {
      const lines = Array.from(
        { length: WARMUP_LINES },
        (_, k) => `BT /F1 11 Tf 40 ${760 - k * 18} Td (It is a truth universally acknowledged, line ${k}.) Tj ET`,
      );
      builder.insertPage(-1, builder.addPage([0, 0, 612, 792], 0, resources, lines.join('\n')));
    }
    const saved = builder.saveToBuffer();
    try {
      return saved.asUint8Array().slice();
    } finally {
      saved.destroy();
    }
  } finally {
    serif.destroy();
    builder.destroy();
  }
}

/** Reads the warm-up document's text a few times with `readPageText`; any failure is harmless. */
export function warmTextEngine(mupdf, openDocument, readPageText) {
  try {
    const bytes = warmupDocumentBytes(mupdf);
    for (let round = 0; round < WARMUP_ROUNDS; round += 1) {
      const doc = openDocument(mupdf, bytes);
      try {
        for (let page = 0; page < WARMUP_PAGES; page += 1) readPageText(doc, page);
      } finally {
        doc.destroy();
      }
    }
    mupdf.emptyStore?.();
  } catch {
    // a worker that could not warm up reads cold
  }
}
