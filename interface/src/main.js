// The entry module: the one script that imports the document libraries. Importing the PDF engine
// suspends this module until its WebAssembly is instantiated; the application script runs meanwhile.
import * as mupdf from 'mupdf';
import ePub from 'epubjs';
import JSZip from 'jszip';
import mammoth from 'mammoth';
import { marked } from 'marked';
import { jsPDF } from 'jspdf';
import Mark from 'mark.js';
import DOMPurify from 'dompurify';
import { publishLibraries, librariesReady } from './libraries.js';
import { publishBridge } from './bridge/index.js';
import { startDocxWorker } from '../app/documents/docx-worker-start.js';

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
  startDocxWorker,
});

await publishBridge(window);
