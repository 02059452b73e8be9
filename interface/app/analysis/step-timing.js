// Named stretches of work, recorded as User Timing measures ("open:decode", "analysis:entities",
// …) so a profiler or the open benchmark can tell where a document open and its analysis spend
// their time. A name holds only its latest measure, so the page keeps a fixed handful of entries
// however many books are opened; nothing is recorded where there is no User Timing.

function canMeasure() {
  return typeof performance !== 'undefined' && typeof performance.measure === 'function';
}

/** Records the stretch from `start` (a performance.now() reading) to now under `name`. */
export function recordSince(name, start) {
  if (!canMeasure()) return;
  try {
    performance.clearMeasures(name);
    performance.measure(name, { start, end: performance.now() });
  } catch {
    // An engine without the options form of measure: the open goes on unmeasured.
  }
}

/** Runs `work` and records how long it took under `name`; returns what it returns. */
export function timed(name, work) {
  const start = typeof performance !== 'undefined' ? performance.now() : 0;
  try {
    return work();
  } finally {
    recordSince(name, start);
  }
}

/** The same for work that returns a promise: the measure ends when it settles. */
export async function timedAsync(name, work) {
  const start = typeof performance !== 'undefined' ? performance.now() : 0;
  try {
    return await work();
  } finally {
    recordSince(name, start);
  }
}
