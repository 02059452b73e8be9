// The application script. Importing its modules touches neither storage nor the page; this file
// publishes the page-global names, initialises each subsystem in order (listeners only), and then
// runs the start-up sequence, which waits for the bridge's settings preload before any setting is read.
import { publishNames } from './publish.js';
import { initShell } from './shell/index.js';
import { initAnalysis } from './analysis/connect.js';
import { startApplication } from './shell/startup.js';

publishNames(window);
initShell();
initAnalysis();

startApplication().catch((err) => console.error('start-up failed:', err));
