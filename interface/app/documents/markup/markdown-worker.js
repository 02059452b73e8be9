// A Markdown conversion off the page's thread: the page can stop it (a book whose conversion runs
// away is ended, not waited for). One message asks for one conversion:
//   { id, text } -> { id, beat: true } now and then as passages are done, then { id, pieces } or { id, error }
import { marked } from 'marked';
import { markdownPieces } from './markdown-blocks.js';

const BEAT_EVERY_MS = 100;

if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  globalThis.onmessage = ({ data }) => {
    const { id, text } = data ?? {};
    let last = performance.now();
    // Beats often enough for the page to see progress, seldom enough to cost nothing.
    const beat = () => {
      const now = performance.now();
      if (now - last < BEAT_EVERY_MS) return;
      last = now;
      globalThis.postMessage({ id, beat: true });
    };
    try {
      globalThis.postMessage({ id, pieces: markdownPieces(text, marked, { beat }) });
    } catch (err) {
      globalThis.postMessage({ id, error: String(err?.message ?? err) });
    }
  };
}
