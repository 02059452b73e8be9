// Small PDFs made on the fly with the engine itself, so the tests need no stored files.
import * as mupdf from 'mupdf';

/** Text written on page i (1-based) of a generated document. */
export const generatedPageText = (page) => `Page ${page} text`;

/**
 * A PDF of `pageCount` pages, each with one line of text, opened as an engine document.
 * `mediabox` lets a test place the page origin away from zero. The caller destroys the result.
 */
export function openGeneratedPdf(pageCount, options) {
  return mupdf.Document.openDocument(generatedPdfBytes(pageCount, options), 'application/pdf');
}

/** The bytes of such a PDF. */
export function generatedPdfBytes(pageCount, { mediabox = [0, 0, 300, 400] } = {}) {
  const builder = new mupdf.PDFDocument();
  const helvetica = new mupdf.Font('Helvetica');
  const font = builder.addSimpleFont(helvetica);
  const resources = builder.addObject({ Font: { F1: font } });
  const [x0, y0] = mediabox;
  for (let page = 1; page <= pageCount; page += 1) {
    const contents = `BT /F1 12 Tf ${x0 + 20} ${y0 + 300} Td (${generatedPageText(page)}) Tj ET`;
    const pageObj = builder.addPage(mediabox, 0, resources, contents);
    builder.insertPage(-1, pageObj);
  }
  const saved = builder.saveToBuffer();
  const bytes = saved.asUint8Array().slice();
  saved.destroy();
  helvetica.destroy();
  builder.destroy();
  return bytes;
}

// The plain text of one page, read as the program reads it.
export { readPageText } from '../../../app/documents/pdf/pdf-page-text.js';
