// The document the PDF pre-open check opened, handed to the load of the same bytes so the engine
// parses the file once, with the text workers' reading of it already under way. loadFile starts
// the loader in the same turn of the event loop as the check's answer, so a document nobody has
// claimed by the next turn belongs to an open that was refused later, superseded or never
// started: it is freed then, and its reading stops (a load that missed it opens the bytes again).

let waiting = null;

function destroyQuietly(doc) {
  try {
    doc?.destroy();
  } catch {
    // nothing more to free
  }
}

/** Holds `doc`, opened from `bytes`, while the check goes on; an older unclaimed one is freed. */
export function holdChecked(bytes, doc) {
  if (waiting) releaseChecked(waiting);
  const held = { bytes, doc, released: false, isCurrent: () => true, reading: null };
  waiting = held;
  return held;
}

/** False once the held document was freed, or once the open that claimed it was superseded. */
export function stillWanted(held) {
  return !held.released && held.isCurrent();
}

/** Frees a held document the check refused, or that nobody claimed. */
export function releaseChecked(held) {
  if (held.released) return;
  held.released = true;
  if (waiting === held) waiting = null;
  destroyQuietly(held.doc);
}

/** The check accepted the document: the load may claim it until the next turn. */
export function offerChecked(held) {
  setTimeout(() => {
    if (waiting === held) releaseChecked(held);
  }, 0);
}

/**
 * The held document of exactly these bytes, now the caller's to free, with its reading bound to
 * the caller's `isCurrent`; or null.
 */
export function claimChecked(bytes, isCurrent) {
  if (!waiting || waiting.bytes !== bytes) return null;
  const held = waiting;
  waiting = null;
  held.isCurrent = isCurrent;
  return held;
}
