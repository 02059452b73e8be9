// The print PDF of a text document: A4, the title in bold at the top of the first page, then the
// text's paragraphs, left-aligned and wrapped at the text width; nothing else. Built-in Times when
// the text fits WinAnsi, else the embedded serif (see pdf-fonts.js).
import { pdfTextFonts } from './pdf-fonts.js';

export const TEXT_PDF_LAYOUT = Object.freeze({
  margin: 56,
  textWidth: 595.28 - 112,
  lastBaseline: 841.89 - 56,
  titleSize: 16,
  titleAdvance: 20,
  gapAfterTitle: 8,
  bodySize: 12,
  bodyAdvance: 16,
  gapAfterParagraph: 8,
});

/** The paragraphs of a text: carriage returns dropped, split at runs of two or more line feeds. */
export function textParagraphs(text) {
  return String(text ?? '')
    .replace(/\r/g, '')
    .split(/\n{2,}/)
    .map((paragraph) => paragraph.replace(/\n/g, ' ').trim());
}

async function jsPDFConstructor() {
  const libraries = (await globalThis.librariesReady?.()) ?? {};
  const jsPDF = libraries.jspdf?.jsPDF ?? globalThis.jspdf?.jsPDF;
  if (typeof jsPDF !== 'function') throw new Error('the PDF writer is not available');
  return jsPDF;
}

/**
 * The bytes of the print PDF of `title` and `text`. `jsPDF` and `loadFonts` can be given (tests);
 * by default the page's jsPDF and the bundled serif are used.
 */
export async function _buildTextPdfBytes(title, text, { jsPDF, loadFonts } = {}) {
  const Writer = jsPDF ?? (await jsPDFConstructor());
  const L = TEXT_PDF_LAYOUT;
  const doc = new Writer({ unit: 'pt', format: 'a4' });
  const paragraphs = textParagraphs(text);
  const fonts = await pdfTextFonts(doc, [title, ...paragraphs], loadFonts ? { loadFonts } : {});
  let y = L.margin;

  doc.setFont(fonts.family, 'bold');
  doc.setFontSize(L.titleSize);
  for (const line of doc.splitTextToSize(fonts.clean(String(title ?? ''), 'bold'), L.textWidth)) {
    doc.text(line, L.margin, y);
    y += L.titleAdvance;
  }
  y += L.gapAfterTitle;

  doc.setFont(fonts.family, 'normal');
  doc.setFontSize(L.bodySize);
  for (const paragraph of paragraphs) {
    const lines = paragraph ? doc.splitTextToSize(fonts.clean(paragraph, 'normal'), L.textWidth) : [''];
    for (const line of lines) {
      if (y > L.lastBaseline) {
        doc.addPage();
        y = L.margin;
      }
      if (line) doc.text(line, L.margin, y);
      y += L.bodyAdvance;
    }
    y += L.gapAfterParagraph;
  }
  return new Uint8Array(doc.output('arraybuffer'));
}
