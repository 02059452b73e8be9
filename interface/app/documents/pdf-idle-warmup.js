// Warming the PDF engine while the window is idle after start-up. The engine's code runs many
// times slower on a thread the first time each part of it is used (a cold page thread took 700 ms
// to check a book and 800 ms to rehearse its first page, against tens of milliseconds warm), and
// each thread pays that for itself. So once start-up is over, and only while nothing has been
// opened, the text workers not yet warmed warm up on their own threads and the page's thread reads
// and draws a small document of its own, one step per idle moment; the first open stops it at the
// next step (its own pages warm the engine as well).
import { openPdfDocument, readPageText } from './pdf-page-text.js';
import { warmTextEngine } from './pdf-text-warmup.js';
import { sfntFromWoff } from './woff-font.js';

export const PDF_WARM_MARK = 'tavro-pdf-engine-warm';

// An idle moment is waited for at most this long before the next step runs anyway.
const IDLE_WAIT_MS = 200;

/** The next moment the page is idle (or a zero-delay timer where idle callbacks do not exist). */
export function idleMoment({ idle = globalThis.requestIdleCallback } = {}) {
  return new Promise((resolve) => {
    if (typeof idle === 'function') idle(() => resolve(), { timeout: IDLE_WAIT_MS });
    else setTimeout(resolve, 0);
  });
}

/** The warm-up's TrueType font (books embed theirs) from a WOFF file's address, or null. */
export async function warmupFontFrom(url, fetchFile = globalThis.fetch) {
  if (!url || typeof fetchFile !== 'function') return null;
  try {
    const response = await fetchFile(url);
    return response.ok ? sfntFromWoff(new Uint8Array(await response.arrayBuffer())) : null;
  } catch {
    return null; // a built-in font serves
  }
}

/**
 * Once `afterStartup` resolves, and unless `opened()` is already true: has every worker of `pool`
 * warm up (those already warmed are left alone) and warms `mupdf` on this thread (set in the font
 * at `fontUrl`, a WOFF file, when there is one), stopping at the
 * first step after `opened()` turns true. Resolves when done or stopped; never rejects.
 */
export async function warmPdfWhenIdle({ pool, mupdf, afterStartup, opened, fontUrl = null, pause = idleMoment }) {
  try {
    await afterStartup;
    await pause();
    if (opened()) return;
    pool?.warm();
    const fontFile = await warmupFontFrom(fontUrl);
    if (mupdf) await warmTextEngine(mupdf, openPdfDocument, readPageText, { fontFile, stop: opened, pause });
    // A benchmark reads when the page's engine was warm.
    if (!opened()) globalThis.performance?.mark?.(PDF_WARM_MARK);
  } catch (err) {
    console.warn('the PDF engine could not warm up:', err);
  }
}
