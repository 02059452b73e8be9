// The text workers: a few module Workers, each with its own PDF engine, made once and kept for
// every later open, that read a document's page texts in parallel and off the page's thread. Each
// worker that joins a job gets its own copy of the bytes once (transferred, not cloned), opens the
// document, and then reads runs of pages as it asks for them; a job ends by telling every worker
// to free its document, whether it finished, failed or was superseded. Pages no worker could read
// (no worker started, a worker died) are left for the caller to read on the page's thread.
import { createPageTextStore, splitPageRuns, textWorkerCount } from './pdf-page-ranges.js';

// A worker that has not loaded its engine by then is not waited for in this job.
const READY_WAIT_MS = 15000;
// Runs a worker is given ahead of its answers (see handOut).
const RUNS_HELD = 2;
// Longest stretch the caller's thread reads pages before it gives itself back.
const HERE_SLICE_MS = 20;
const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());
const defaultPause = () => new Promise((resolve) => setTimeout(resolve, 0));
// A run is about a sixteenth of the book and takes a worker well under a second; one that has not
// answered by then is stuck (its engine caught in a page), and waiting on it would hold the open
// for ever. It is ended and its run read by another worker or by the caller.
const RUN_WAIT_MS = 30000;

function logPageError(page, message) {
  console.warn(`Text of page ${page} could not be read:`, message);
}

/**
 * A pool of `size` workers made by `createWorker()` (a Worker-like object: postMessage,
 * addEventListener('message' | 'error'), terminate). Workers are made on the first `start()`;
 * one that fails to load its engine or dies is dropped, and the next `start()` makes a new one.
 */
export function createTextPool({
  createWorker,
  size,
  engineModule = null,
  readyWaitMs = READY_WAIT_MS,
  runWaitMs = RUN_WAIT_MS,
}) {
  const slots = new Set();
  const jobs = new Map();
  let nextJob = 0;

  function drop(slot) {
    if (!slots.has(slot)) return;
    slots.delete(slot);
    slot.alive = false;
    try {
      slot.worker.terminate();
    } catch {
      // already gone
    }
    for (const job of jobs.values()) job.lost(slot);
  }

  function addSlot() {
    let worker;
    try {
      worker = createWorker();
    } catch (err) {
      console.warn('a text worker could not start:', err);
      return null;
    }
    const slot = { worker, alive: true, ready: null, warmed: false };
    slot.ready = new Promise((resolve) => {
      worker.addEventListener('message', (event) => {
        const message = event.data;
        if (message?.type === 'ready') resolve(true);
        else if (message?.type === 'unavailable') {
          console.warn('a text worker has no PDF engine:', message.message);
          resolve(false);
          drop(slot);
        } else jobs.get(message?.job)?.reply(slot, message);
      });
      worker.addEventListener('error', (event) => {
        console.warn('a text worker failed:', event?.message ?? event);
        resolve(false);
        drop(slot);
      });
    });
    slots.add(slot);
    worker.postMessage({ type: 'engine', module: engineModule });
    return slot;
  }

  /**
   * Makes the missing workers; their engines load meanwhile. Made ahead of need, `warm` (true, or
   * a number of workers) has them warm their engines up too (see `warm`).
   */
  function start({ warm: warmNow = 0 } = {}) {
    while (slots.size < size) {
      if (!addSlot()) break;
    }
    if (warmNow) warm(warmNow === true ? Infinity : warmNow);
  }

  /**
   * Has up to `count` workers not yet warmed warm their engines up, each once: each thread compiles
   * the code it runs for itself, and a worker left cold reads its first runs of a book several
   * times slower than the others.
   */
  function warm(count = Infinity) {
    let left = count;
    for (const slot of slots) {
      if (left <= 0) break;
      if (!slot.alive || slot.warmed) continue;
      slot.warmed = true;
      left -= 1;
      slot.worker.postMessage({ type: 'warm' });
    }
  }

  /**
   * Reads the texts of pages 0 … pageCount-1 of `bytes`. Resolves with the page text store
   * (see createPageTextStore: pages no worker read stay undefined), or null once `stillCurrent()`
   * turns false: a superseded open's texts never land.
   */
  function extract(bytes, pageCount, { stillCurrent = () => true, onPageError = logPageError, readHere = null, pause = defaultPause, sliceMs = HERE_SLICE_MS } = {}) {
    start();
    const id = (nextJob += 1);
    const store = createPageTextStore(pageCount);
    const queue = splitPageRuns(pageCount, Math.max(1, slots.size));
    const working = new Map(); // slot -> the runs it was given and has not answered, oldest first
    const runTimers = new Map(); // slot -> the limit on its answer to the oldest of them
    const joined = new Set();
    const left = new Set(); // workers that could not open the document
    let readyWaitOver = false;
    let finished = false;
    let settle;
    const done = new Promise((resolve) => {
      settle = resolve;
    });

    function finish(result) {
      if (finished) return;
      finished = true;
      clearTimeout(readyTimer);
      for (const timer of runTimers.values()) clearTimeout(timer);
      runTimers.clear();
      jobs.delete(id);
      for (const slot of [...joined, ...left]) {
        if (slot.alive) slot.worker.postMessage({ type: 'close', job: id });
      }
      settle(result);
    }

    // A joined worker is always reading a run while runs are queued, so the job is over when
    // nothing is queued or being read, or when no worker is in it and none is still loading.
    function settleIfDone() {
      if (finished) return;
      if (!stillCurrent()) {
        finish(null);
        return;
      }
      if (store.complete || (queue.length === 0 && working.size === 0)) {
        finish(store);
        return;
      }
      // With this thread able to read, the job goes on while runs are left: it reads them whenever
      // no worker is in the job (a run a dying worker gave back included).
      if (readHere) {
        if (queue.length && joined.size === 0) readHereSoon();
        return;
      }
      const loading = [...slots].some((slot) => !joined.has(slot) && !left.has(slot));
      if (joined.size === 0 && (readyWaitOver || !loading)) finish(store);
    }

    // The limit runs for the oldest run a worker has not answered: it reads its runs in turn.
    function timeOldest(slot) {
      clearTimeout(runTimers.get(slot));
      runTimers.delete(slot);
      const run = working.get(slot)?.[0];
      if (!run) return;
      runTimers.set(
        slot,
        setTimeout(() => {
          console.warn(`a text worker did not answer pages ${run.from + 1}–${run.to} in time; it is ended`);
          drop(slot);
        }, runWaitMs),
      );
    }

    function answered(slot, from) {
      const runs = (working.get(slot) ?? []).filter((run) => run.from !== from);
      if (runs.length) working.set(slot, runs);
      else working.delete(slot);
      timeOldest(slot);
    }

    // Each worker holds two runs, so it goes on to its next while its answer waits for this
    // thread, which may be busy with the open's own work.
    function handOut(slot) {
      while ((working.get(slot)?.length ?? 0) < RUNS_HELD) {
        const run = queue.shift();
        if (!run) return;
        const runs = working.get(slot) ?? [];
        runs.push(run);
        working.set(slot, runs);
        if (runs.length === 1) timeOldest(slot);
        slot.worker.postMessage({ type: 'pages', job: id, from: run.from, to: run.to });
      }
    }

    function leave(slot, { failed }) {
      joined.delete(slot);
      if (failed) left.add(slot);
      const runs = working.get(slot) ?? [];
      working.delete(slot);
      timeOldest(slot);
      queue.unshift(...runs);
      // Other workers of the job take the runs back; with none left the caller reads them.
      for (const other of joined) handOut(other);
      settleIfDone();
    }

    function join(slot) {
      if (finished || !slot.alive || joined.has(slot) || left.has(slot)) return;
      if (!stillCurrent() || queue.length === 0) {
        settleIfDone();
        return;
      }
      joined.add(slot);
      const copy = bytes.slice().buffer;
      slot.worker.postMessage({ type: 'open', job: id, bytes: copy }, [copy]);
      handOut(slot);
    }

    const job = {
      reply(slot, message) {
        if (finished) return;
        if (message.type === 'failed') {
          console.warn('a text worker could not open the document:', message.message);
          leave(slot, { failed: true });
          return;
        }
        if (message.type !== 'pages') return;
        answered(slot, message.from);
        store.put(message.from, message.texts ?? []);
        for (const [index, error] of Object.entries(message.errors ?? {})) onPageError(Number(index) + 1, error);
        if (!stillCurrent()) {
          finish(null);
          return;
        }
        handOut(slot);
        settleIfDone();
      },
      lost(slot) {
        if (joined.has(slot)) leave(slot, { failed: false });
        else settleIfDone();
      },
      get readers() {
        return joined.size;
      },
    };
    jobs.set(id, job);

    // The caller's thread reads only while no worker is in the job (none has loaded its engine
    // yet, or every one has left it), a page at a time from the end of the book while the workers
    // take runs from its start. Once a worker joins it stops: the workers already use every core
    // but the one this thread runs on, and the first open's longest tasks (a third of a second
    // and more) came only while this thread read beside them. It gives itself back whenever a
    // slice of `sliceMs` is used up, so the page stays responsive.
    async function readOnThisThread() {
      let sliceStart = now();
      while (!finished && joined.size === 0) {
        if (now() - sliceStart >= sliceMs) {
          await pause();
          sliceStart = now();
          if (finished) return;
          if (!stillCurrent()) {
            finish(null);
            return;
          }
        }
        const run = queue[queue.length - 1];
        if (!run) return;
        run.to -= 1;
        const index = run.to;
        if (run.to <= run.from) queue.pop();
        let text;
        try {
          text = readHere(index);
        } catch (err) {
          text = null;
          onPageError(index + 1, String(err?.message ?? err));
        }
        store.put(index, [text]);
        settleIfDone();
      }
    }

    // Started on a later turn, so the caller goes on with its own work first; one loop at a time.
    let readingHere = false;
    function readHereSoon() {
      if (readingHere || finished) return;
      readingHere = true;
      pause()
        .then(() => {
          if (finished) return undefined;
          if (!stillCurrent()) return finish(null);
          return readOnThisThread();
        })
        .catch((err) => console.warn('page texts not read here:', err))
        .finally(() => {
          readingHere = false;
          settleIfDone();
        });
    }

    const readyTimer = setTimeout(() => {
      readyWaitOver = true;
      settleIfDone();
    }, readyWaitMs);
    settleIfDone();
    for (const slot of slots) {
      slot.ready.then((ok) => (ok ? join(slot) : job.lost(slot)));
    }
    if (readHere) readHereSoon();
    return done;
  }

  return {
    start,
    warm,
    extract,
    get size() {
      return slots.size;
    },
    /** True while some worker is reading a document's pages. */
    get reading() {
      return [...jobs.values()].some((job) => job.readers > 0);
    },
  };
}

let sharedPool = null;

/** True while the program's text workers are reading a document (and so using the other cores). */
export function textWorkersReading() {
  return sharedPool?.reading ?? false;
}

/**
 * The program's pool, made on first use from the worker address the entry module publishes (and
 * the engine module it compiled, which every worker instantiates instead of compiling its own), or
 * null where module Workers cannot be made (the caller then reads every page itself).
 */
export function textPool(workerUrl, engineModule = null) {
  if (sharedPool) return sharedPool;
  const ModuleWorker = globalThis.Worker;
  if (!workerUrl || typeof ModuleWorker !== 'function') return null;
  sharedPool = createTextPool({
    engineModule,
    createWorker: () => new ModuleWorker(workerUrl, { type: 'module', name: 'pdf-text' }),
    // The host publishes the cores the process may use; the page's own count is the machine's.
    size: textWorkerCount(globalThis.__TAVRO_USABLE_CORES__ ?? globalThis.navigator?.hardwareConcurrency),
  });
  return sharedPool;
}
