// Document opening: the loaders and page drawers join their registries, the refusal checks run
// before the reset, and the page starts listening for dropped files.
import { registerLoader } from './loaders.js';
import { registerPageDrawer } from '../reader/page-drawers.js';
import { registerPreOpenCheck, registerResetStep } from './load-file.js';
import { loadPDF, checkPDFBeforeOpen, warmTextWorkersSoon } from './pdf/pdf-loader.js';
import { renderPDFPage } from './pdf/pdf-render.js';
import { initOpenUI } from './open-ui.js';
import { loadMobiFile, checkMOBIBeforeOpen } from './mobi/mobi-loader.js';
import { loadFb2File, checkFB2BeforeOpen } from './fb2/fb2-loader.js';
import { loadCbzFile, checkCBZBeforeOpen, renderCBZPage, forgetCBZPage } from './cbz/cbz-loader.js';
import { loadHtmlFile, loadMarkdownFile, markupCheck } from './markup/html-book-loader.js';
import { checkMarkdownBeforeOpen } from './markup/markdown-check.js';
import { archiveCheck, docxCheck } from './archive/archive-checks.js';
import { checkEPUBBeforeOpen } from './epub/epub-loader.js';
import { checkDOCXTextBeforeOpen } from './docx/docx-loader.js';

export function initDocuments() {
  registerLoader('pdf', loadPDF);
  registerPreOpenCheck('pdf', checkPDFBeforeOpen);
  registerPageDrawer('pdf', (n) => renderPDFPage(n));
  warmTextWorkersSoon();

  registerLoader('mobi', loadMobiFile);
  registerPreOpenCheck('mobi', checkMOBIBeforeOpen);
  registerLoader('fb2', loadFb2File);
  registerPreOpenCheck('fb2', checkFB2BeforeOpen);
  registerLoader('cbz', loadCbzFile);
  registerPreOpenCheck('cbz', checkCBZBeforeOpen);
  registerPageDrawer('cbz', (n) => renderCBZPage(n));
  registerResetStep(forgetCBZPage);
  registerLoader('html', loadHtmlFile);
  registerPreOpenCheck('html', markupCheck('HTML error'));
  registerLoader('md', loadMarkdownFile);
  registerPreOpenCheck('md', markupCheck('Markdown error'));
  registerPreOpenCheck('md', checkMarkdownBeforeOpen);
  // Archives are outside input: a damaged, encrypted or oversized one is refused before anything
  // is inflated, and before the open book is closed.
  registerPreOpenCheck('epub', archiveCheck('EPUB error'));
  registerPreOpenCheck('docx', docxCheck);
  // What the file holds, too: a book refused for its content leaves the open book as it was.
  registerPreOpenCheck('epub', (bytes) => checkEPUBBeforeOpen(bytes));
  registerPreOpenCheck('docx', (bytes) => checkDOCXTextBeforeOpen(bytes));

  initOpenUI(document);
}
