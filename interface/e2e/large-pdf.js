// A large PDF that is not a library book, and a stand-in desktop PDF viewer that records what it is
// handed: shared by the print test (which checks the bytes) and the print benchmark (which times them).
import { createHash, randomBytes } from 'node:crypto';
import { readFileSync } from 'node:fs';
import * as mupdf from 'mupdf';
import { fixture } from './harness.js';

export { installStandInViewer, viewerStartedAt } from './stand-in-viewer.js';

export const LARGE_PDF_PADDING = 50 * 1024 * 1024;

// A real PDF of the sample's pages carrying `padding` incompressible bytes in a stream of its own.
export function largePdf(padding = LARGE_PDF_PADDING) {
  const doc = mupdf.Document.openDocument(readFileSync(fixture('pdf/pypdf-pdflatex-outline.pdf')), 'application/pdf').asPDF();
  const stream = doc.addRawStream(randomBytes(padding), {});
  doc.getTrailer().get('Root').put('PieceInfo', stream);
  const bytes = Buffer.from(doc.saveToBuffer('').asUint8Array());
  doc.destroy();
  return bytes;
}

export const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
