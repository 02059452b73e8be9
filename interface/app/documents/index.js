// Document opening: the PDF loader and page drawer join their registries, the PDF refusal check
// runs before the reset, and the page starts listening for dropped files.
import { registerLoader } from './loaders.js';
import { registerPageDrawer } from '../reader/page-drawers.js';
import { registerPreOpenCheck } from './load-file.js';
import { loadPDF, checkPDFBeforeOpen } from './pdf-loader.js';
import { renderPDFPage } from './pdf-render.js';
import { initOpenUI } from './open-ui.js';

export function initDocuments() {
  registerLoader('pdf', loadPDF);
  registerPreOpenCheck('pdf', checkPDFBeforeOpen);
  registerPageDrawer('pdf', (n) => renderPDFPage(n));
  initOpenUI(document);
}
