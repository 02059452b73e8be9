// The text worker's side of text extraction, apart from the worker itself so it can be driven in
// tests: each job is one document opened from the bytes sent with it, its pages read run by run
// on request, and freed when the job is closed. Messages in:
//   { type: 'open', job, bytes }          bytes: an ArrayBuffer, transferred
//   { type: 'pages', job, from, to }       0-based pages, `to` excluded
//   { type: 'close', job }
//   { type: 'warm' }                       read a small document first (see pdf-text-warmup.js),
//                                          set in the font `warmupFont()` gives, when it gives one
// and out: { type: 'pages', job, from, texts, errors } (a page that could not be read is null in
// `texts` and has its message in `errors`), or { type: 'failed', job, message } when the job's
// document cannot be opened (every later request of that job answers the same).
import { openPdfDocument, readPageText } from './pdf-page-text.js';
import { warmTextEngine } from './pdf-text-warmup.js';

function messageOf(err) {
  return String(err?.message ?? err);
}

export function createTextJobs(mupdf, post, { warmupFont = async () => null } = {}) {
  const documents = new Map();
  const failures = new Map();

  function open({ job, bytes }) {
    try {
      documents.set(job, openPdfDocument(mupdf, new Uint8Array(bytes)));
    } catch (err) {
      failures.set(job, messageOf(err));
    }
  }

  function pages({ job, from, to }) {
    const doc = documents.get(job);
    if (!doc) {
      post({ type: 'failed', job, message: failures.get(job) ?? 'the document is not open' });
      return;
    }
    const texts = [];
    const errors = {};
    for (let index = from; index < to; index += 1) {
      try {
        texts.push(readPageText(doc, index));
      } catch (err) {
        texts.push(null);
        errors[index] = messageOf(err);
      }
    }
    post({ type: 'pages', job, from, texts, errors });
  }

  function close({ job }) {
    failures.delete(job);
    const doc = documents.get(job);
    documents.delete(job);
    if (!doc) return;
    try {
      doc.destroy();
    } catch {
      // an engine fault while freeing leaves nothing more to free
    }
    // Fonts and images the pages loaded stay in the engine's store; no other job needs them.
    try {
      mupdf.emptyStore?.();
    } catch {
      // the store is only a cache
    }
  }

  // The warm-up goes a page at a time and gives way for good to the first job: a book waiting is
  // never held up by more than one page of it.
  let jobSeen = false;
  const warm = () =>
    Promise.resolve()
      .then(warmupFont)
      .catch(() => null)
      .then((fontFile) => warmTextEngine(mupdf, openPdfDocument, readPageText, { fontFile, stop: () => jobSeen }));
  const handlers = { open, pages, close, warm };
  return {
    handle(message) {
      if (message?.type === 'open') jobSeen = true;
      return handlers[message?.type]?.(message);
    },
    /** Jobs whose document is open (for tests: a closed job leaves nothing behind). */
    get openJobs() {
      return documents.size;
    },
  };
}
