// The entry module: the one script that imports the document libraries. Importing the PDF engine
// suspends this module until its WebAssembly is instantiated; the application script runs meanwhile.
// The engine's module is compiled first (see pdf-engine-module.js), so it must be imported first.
import { pdfEngineModule } from './pdf-engine-module.js';
// Asks the host for the settings file now, while the engine and the libraries below take their time.
import { earlySettingsStore } from './bridge/settings-prefetch.js';
// The other libraries are evaluated before the PDF engine's library, whose instantiation suspends
// everything imported after it: this way their set-up runs while the engine's WebAssembly is still
// being compiled in its worker, instead of after it. Nothing is published before the engine is ready.
import ePub from 'epubjs';
import JSZip from 'jszip';
import mammoth from 'mammoth';
import { marked } from 'marked';
import { jsPDF } from 'jspdf';
import Mark from 'mark.js';
import DOMPurify from 'dompurify';
import * as mupdf from 'mupdf';
// The PDF text workers' script, bundled by Vite with its own copy of the engine's loader.
import pdfTextWorkerUrl from './pdf-text-worker.js?worker&url';
import { publishLibraries, librariesReady } from './libraries.js';
import { publishBridge } from './bridge/index.js';
import { startDocxWorker } from '../app/documents/docx/docx-worker-start.js';
import { startMarkdownWorker } from '../app/documents/markup/markdown-worker-start.js';

window.librariesReady = librariesReady;
publishLibraries(window, {
  mupdf,
  ePub,
  JSZip,
  mammoth,
  marked,
  jspdf: { jsPDF },
  Mark,
  DOMPurify,
  pdfTextWorkerUrl,
  pdfEngineModule: await pdfEngineModule,
  startDocxWorker,
  startMarkdownWorker,
});

await publishBridge(window, { settingsStore: earlySettingsStore });
