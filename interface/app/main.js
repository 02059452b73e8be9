// The application script. Importing its modules touches neither storage nor the page; this file
// publishes the page-global names, initialises each subsystem in order (listeners only), and then
// runs the start-up sequence, which waits for the bridge's settings preload before any setting is read.
import { publishNames } from './publish.js';
import { initShell } from './shell/index.js';
import { initAnalysis } from './analysis/connect.js';
import { initAnalysisPanel } from './analysis-panel/index.js';
import { initAnnotations } from './annotations/index.js';
import { initReader } from './reader/index.js';
import { initDocuments } from './documents/index.js';
import { initLibrary } from './library/index.js';
import { initLibraryView } from './library-view/index.js';
import { initReadingRecord } from './reading-record/index.js';
import { initSearch } from './search/index.js';
import { initCatalogue } from './catalogue/index.js';
import { initEpub } from './documents/epub/epub-loader.js';
import { initSpeech } from './speech/index.js';
import { initBundles } from './bundles/index.js';
import { initBackup } from './backup/index.js';
import { startApplication } from './shell/startup.js';

publishNames(window);
initShell();
initAnalysis();
initAnalysisPanel();
initAnnotations();
initReader();
initDocuments();
initLibrary();
initLibraryView();
initReadingRecord();
initSearch();
initCatalogue();
initEpub();
initSpeech();
initBundles();
initBackup();

startApplication().catch((err) => console.error('start-up failed:', err));
