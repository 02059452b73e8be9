// The text of a PDF the program wrote, read with mupdf: every page's text, a line break after each.
import * as mupdf from 'mupdf';

export function pdfText(bytes) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    let text = '';
    for (let i = 0; i < doc.countPages(); i += 1) {
      const page = doc.loadPage(i);
      text += `${page.toStructuredText().asText()}\n`;
      page.destroy();
    }
    return text;
  } finally {
    doc.destroy();
  }
}
