// Runs mammoth's two conversions of a Word document (its raw text, its HTML) at the same time, each
// in a worker of its own, so neither holds the page's thread. Where a worker cannot be started or
// fails to load, that conversion runs on the page with the page's own mammoth instead, as before.

/** A worker for one conversion from the libraries' starter, or null where none can start. */
function workerFrom(startDocxWorker) {
  try {
    return typeof startDocxWorker === 'function' && typeof Worker === 'function' ? startDocxWorker() : null;
  } catch {
    return null;
  }
}

/**
 * Converts in a worker: resolves to the converted text, rejects with the conversion's error, and
 * resolves to undefined when the worker itself fails (it could not load), so the caller can fall
 * back. The worker ends with its one conversion.
 */
function convertInWorker(worker, kind, bytes) {
  return new Promise((resolve, reject) => {
    const finish = (settle, value) => {
      worker.terminate();
      settle(value);
    };
    worker.onmessage = ({ data }) => {
      if (data?.error !== undefined) finish(reject, new Error(data.error));
      else finish(resolve, { value: data?.value ?? '' });
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish(resolve, undefined);
    };
    worker.onmessageerror = () => finish(resolve, undefined);
    // The worker gets a copy: the page keeps the document's bytes for the session and the library.
    const copy = bytes.slice(0);
    worker.postMessage({ id: 1, kind, bytes: copy }, [copy]);
  });
}

async function convert(kind, bytes, mammoth, startDocxWorker) {
  const worker = workerFrom(startDocxWorker);
  if (worker) {
    const outcome = await convertInWorker(worker, kind, bytes);
    if (outcome) return outcome;
  }
  const arrayBuffer = bytes;
  return kind === 'html' ? mammoth.convertToHtml({ arrayBuffer }) : mammoth.extractRawText({ arrayBuffer });
}

/**
 * Starts both conversions of `bytes` (an ArrayBuffer) at once and returns their two promises,
 * `{ text, html }`, each resolving to mammoth's result shape ({ value }).
 * @param {ArrayBuffer} bytes
 * `startDocxWorker` (from the document libraries) starts a conversion worker; without it, or where
 * it fails, mammoth converts on the page.
 * @param {{ mammoth: object, startDocxWorker?: () => Worker }} options
 */
export function convertDocx(bytes, { mammoth, startDocxWorker }) {
  return { text: convert('text', bytes, mammoth, startDocxWorker), html: convert('html', bytes, mammoth, startDocxWorker) };
}
