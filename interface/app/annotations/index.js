// Annotations' page-wide set-up: the mark rules, the selection capture and toolbar, the notes
// panel, bookmarks, margin marks and tag prompt handed to their callers, and the mark style and
// colour labels restored with the other settings. Listeners only; no stored setting is read before
// the settings preload has ended (the restore runs through the start-up sequence).

import { onSettingsRestored, registerStartupStep } from '../shell/startup.js';
import { restoreHlStyle } from './records.js';
import { initHlStyle } from './style.js';
import { initSelection } from './selection.js';
import { installMarkRules } from './mark-rules.js';
import { connectAnnotationPainting } from './connect.js';
import { connectAnnotationViews } from './connect-views.js';

let initialised = false;

export function initAnnotations() {
  if (initialised) return;
  initialised = true;
  installMarkRules();
  initSelection();
  connectAnnotationPainting();
  connectAnnotationViews();
  onSettingsRestored(() => restoreHlStyle());
  registerStartupStep('initHlStyle', initHlStyle);
}

/** The names the page's markup and the other scripts reach annotations by. */
export { ANNOTATION_PAGE_NAMES } from './page-names.js';
