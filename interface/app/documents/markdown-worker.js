// A Markdown conversion off the page's thread: the page can stop it (a book whose conversion runs
// away is ended, not waited for). One message asks for one conversion:
//   { id, text } -> { id, pieces } or { id, error }
import { marked } from 'marked';
import { markdownPieces } from './markdown-blocks.js';

if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  globalThis.onmessage = ({ data }) => {
    const { id, text } = data ?? {};
    try {
      globalThis.postMessage({ id, pieces: markdownPieces(text, marked) });
    } catch (err) {
      globalThis.postMessage({ id, error: String(err?.message ?? err) });
    }
  };
}
