// The book bundle's set-up: opening `.tvb` files (the check before the open and the import that
// hands the book on), the received annotations handed to the shell's status update and to the
// notes list. The export is reached from the menu. Importing this module does nothing by itself.

import { provide } from '../shell/providers.js';
import { afterUpdateStatus } from '../shell/status.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { registerPreOpenCheck } from '../documents/load-file.js';
import { connectAnnotationNeighbour } from '../annotations/neighbours.js';
import { exportTvbBundle } from './export.js';
import { checkBundle, loadTvbBundle } from './receive.js';
import { getTvbSandboxedHighlights, hasPendingSandboxAnnotations } from './received.js';
import { showTvbSandboxBanner } from './banner.js';
import { integrateTvbAnnotations } from './integrate.js';

// After the shell's own showing of the banner (500 ms), the status update shows it once more.
export const BANNER_REPEAT_DELAY_MS = 800;

/** The names the page's markup and the other scripts reach bundles by. */
export const BUNDLE_PAGE_NAMES = Object.freeze({
  exportTvbBundle: () => exportTvbBundle(),
  loadTvbBundle: (bytes) => loadTvbBundle(bytes),
  showTvbSandboxBanner: () => showTvbSandboxBanner(),
  getTvbSandboxedHighlights: () => getTvbSandboxedHighlights(),
  integrateTvbAnnotations: () => integrateTvbAnnotations(),
});

function showBannerAgainLater() {
  if (hasPendingSandboxAnnotations()) setTimeout(() => showTvbSandboxBanner(), BANNER_REPEAT_DELAY_MS);
}

let installed = false;

export function initBundles() {
  if (installed) return;
  installed = true;
  registerPreOpenCheck('tvb', (bytes) => checkBundle(bytes));
  provideNeighbour('loadTvbBundle', (bytes) => loadTvbBundle(bytes));
  provide('hasPendingSandboxAnnotations', () => hasPendingSandboxAnnotations());
  provide('showTvbSandboxBanner', () => showTvbSandboxBanner());
  connectAnnotationNeighbour('getTvbSandboxedHighlights', () => getTvbSandboxedHighlights());
  afterUpdateStatus(showBannerAgainLater);
}
