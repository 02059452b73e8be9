// What happens once a document has finished loading (`updateStatus`), and the cached word count.

import { state } from './state.js';
import { callProvided, provided } from './providers.js';

export const SANDBOX_BANNER_DELAY_MS = 500;
// Told on the window once a document has finished opening: the bridge opens the next file named
// by path (a later start's) only then, so that it does not cut this open short.
export const DOCUMENT_SHOWN_EVENT = 'tavro:document-shown';

// The open whose document was last told as shown.
let toldOpen = null;

/**
 * Tells the window that the document of the open `openToken` is shown: once for each open, however
 * often its loader or anyone else refreshes the status. `updateStatus` itself tells nothing.
 */
export function tellDocumentShown(openToken) {
  if (openToken === toldOpen) return;
  toldOpen = openToken;
  if (typeof globalThis.dispatchEvent === 'function' && typeof globalThis.Event === 'function') {
    runGuarded('shown', () => globalThis.dispatchEvent(new globalThis.Event(DOCUMENT_SHOWN_EVENT)));
  }
}

const afterStatusHooks = [];

/**
 * The extension point for subsystems that add to the post-load update: `hook` runs after the
 * shell's own steps on every `updateStatus`. Returns a function that removes it again.
 */
export function afterUpdateStatus(hook) {
  if (typeof hook !== 'function') throw new TypeError('status hook is not a function');
  afterStatusHooks.push(hook);
  return () => {
    const at = afterStatusHooks.indexOf(hook);
    if (at >= 0) afterStatusHooks.splice(at, 1);
  };
}

/** Words of the whole text, tokenised at most once per document (the reader's reset clears it). */
export function getCachedWordCount() {
  if (!state.fullText) return 0;
  if (typeof state._cachedWordCount === 'number') return state._cachedWordCount;
  const tokenize = provided('tokenize');
  // Without the analysis engine there is no tokeniser yet: report no count and cache nothing.
  if (typeof tokenize !== 'function') return 0;
  const tokens = tokenize(state.fullText);
  state._cachedWordCount = Array.isArray(tokens) ? tokens.length : 0;
  return state._cachedWordCount;
}

function showWordCount() {
  const el = document.getElementById('stat-words');
  if (!el) return;
  const count = getCachedWordCount();
  el.textContent = count > 0 ? `${count.toLocaleString()} words` : '—';
}

function scheduleSandboxBanner() {
  if (callProvided('hasPendingSandboxAnnotations')) {
    setTimeout(() => callProvided('showTvbSandboxBanner'), SANDBOX_BANNER_DELAY_MS);
  }
}

function rebuildReadingStrip() {
  if (state.readingMode) return callProvided('buildReadingStrip');
  return undefined;
}

const STATUS_STEPS = [
  ['start the reading session', () => callProvided('startSession')],
  ['received-annotations banner', scheduleSandboxBanner],
  ['catalogue metadata', () => callProvided('applyGutenbergMeta')],
  ['word count', showWordCount],
  ['progress', () => callProvided('updateProgress')],
  ['open-book tab', () => callProvided('registerOpenTab')],
  ['reading strip', rebuildReadingStrip],
];

function runGuarded(label, step) {
  try {
    const outcome = step();
    if (outcome && typeof outcome.catch === 'function') {
      outcome.catch((err) => console.error(`updateStatus (${label}) failed:`, err));
    }
  } catch (err) {
    console.error(`updateStatus (${label}) failed:`, err);
  }
}

/**
 * Closes a document opening: session, bundle banner, catalogue metadata, word count, progress,
 * open tab and the reading strip, then the added hooks (the search keeps the book's text copy there). Each
 * step runs in its own guard, so one failure never stops the others.
 */
export function updateStatus() {
  for (const [label, step] of STATUS_STEPS) runGuarded(label, step);
  for (const hook of [...afterStatusHooks]) runGuarded('hook', hook);
}
