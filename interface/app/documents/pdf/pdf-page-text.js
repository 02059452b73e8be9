// The plain text of one PDF page, read the one way every reader of it uses (the page's own thread
// and the text workers alike), so the text is the same whoever reads it.

/** The plain text of page `index` (0-based), freeing page and structured text whatever happens. */
export function readPageText(doc, index) {
  const page = doc.loadPage(index);
  try {
    const structured = page.toStructuredText();
    try {
      return structured.asText();
    } finally {
      structured.destroy();
    }
  } finally {
    page.destroy();
  }
}

/** Opens PDF bytes with the engine. */
export function openPdfDocument(mupdf, bytes) {
  return mupdf.Document.openDocument(bytes, 'application/pdf');
}
