// The bounds of a Markdown conversion. A text the converter cannot finish in reasonable time and
// memory (megabytes of nested brackets or quotes, say) is refused before it starts, and a
// conversion runs in a worker that is stopped when it runs past its time, so a hostile file gets a
// message instead of a frozen window.
import { markdownEmphasisDepth } from './markdown-emphasis.js';

export { markdownEmphasisDepth };

export const MARKDOWN_MAX_CHARS = 10_000_000;
export const MARKDOWN_MAX_NESTING = 100;
// Well above what a long real book takes on a slow, busy machine; it stops a conversion that runs away.
export const MARKDOWN_TIME_LIMIT_MS = 300_000;
// One passage (a block, or the inline text of one) of a real book converts in milliseconds even on a
// loaded machine; one that holds the converter this long is a trap set for it, so the whole book is
// stopped at once rather than at the overall limit.
export const MARKDOWN_PASSAGE_LIMIT_MS = 8_000;
// Emphasis opened inside emphasis this many times in one paragraph costs the converter time that
// grows far faster than the text; no real book comes near it.
export const MARKDOWN_MAX_EMPHASIS = 100;

export const TOO_LONG_TEXT = `the text is too long to convert (more than ${MARKDOWN_MAX_CHARS.toLocaleString('en-US')} characters)`;
export const TOO_DEEP_TEXT = `the text nests brackets or quotes too deeply to convert (more than ${MARKDOWN_MAX_NESTING} levels)`;
export const TOO_SLOW_TEXT = `the conversion took too long (more than ${MARKDOWN_TIME_LIMIT_MS / 1000} seconds) and was stopped`;
export const TOO_SLOW_PASSAGE = `one passage took too long to convert (more than ${MARKDOWN_PASSAGE_LIMIT_MS / 1000} seconds) and the conversion was stopped`;
export const TOO_DEEP_EMPHASIS = `the text nests emphasis too deeply to convert (more than ${MARKDOWN_MAX_EMPHASIS} levels in one paragraph)`;
// The conversion is never redone on the page's thread: a text the worker could not convert would
// freeze the window there.
export const CONVERTER_STOPPED = 'the converter stopped before it finished';
export const CONVERTER_UNAVAILABLE = 'the converter could not be started';

const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;
const BACKSLASH = 0x5c;
const QUOTE_MARK = 0x3e;
const LINE_FEED = 0x0a;
const SPACE = 0x20;
const TAB = 0x09;

/**
 * The deepest nesting of `text`: the depth of unclosed link brackets (escaped ones do not count)
 * and the number of quote marks opening one line, whichever is greater.
 */
export function markdownNesting(text) {
  const source = String(text ?? '');
  let deepest = 0;
  let brackets = 0;
  let quotes = 0;
  let lineStart = true;
  for (let i = 0; i < source.length; i += 1) {
    const c = source.charCodeAt(i);
    if (c === LINE_FEED) {
      lineStart = true;
      quotes = 0;
      continue;
    }
    if (lineStart) {
      if (c === QUOTE_MARK) {
        quotes += 1;
        if (quotes > deepest) deepest = quotes;
        continue;
      }
      if (c === SPACE || c === TAB) continue;
      lineStart = false;
    }
    if (c === BACKSLASH) i += 1;
    else if (c === OPEN_BRACKET) {
      brackets += 1;
      if (brackets > deepest) deepest = brackets;
    } else if (c === CLOSE_BRACKET && brackets > 0) brackets -= 1;
  }
  return deepest;
}

/** Why `text` is not converted, or null when it may be. */
export function markdownRefusal(text) {
  if (String(text ?? '').length > MARKDOWN_MAX_CHARS) return TOO_LONG_TEXT;
  if (markdownNesting(text) > MARKDOWN_MAX_NESTING) return TOO_DEEP_TEXT;
  if (markdownEmphasisDepth(text) > MARKDOWN_MAX_EMPHASIS) return TOO_DEEP_EMPHASIS;
  return null;
}

function workerFrom(startWorker) {
  try {
    return typeof startWorker === 'function' && typeof Worker === 'function' ? startWorker() : null;
  } catch {
    return null;
  }
}

// One converter is kept for the run: a new worker has to load and compile the converter again,
// which cost a book's open more than its second conversion in a warm worker took. It is ended only
// when a conversion runs away, fails the worker, or is abandoned by a newer open (a conversion in a
// worker cannot be stopped otherwise); the next conversion then starts a new one.
let kept = null;
let lastId = 0;

function converterFor(startWorker) {
  if (kept && kept.start === startWorker && !kept.busy) return kept;
  // Another start (a test's own) or a conversion still in flight: that worker is not reused.
  const worker = workerFrom(startWorker);
  if (!worker) return null;
  kept = { worker, start: startWorker, busy: false };
  return kept;
}

function endConverter(converter) {
  converter.worker.terminate();
  if (kept === converter) kept = null;
}

/**
 * Converts in the worker: resolves to the pieces, rejects with the conversion's error, when the
 * time runs out (the worker is then ended) or when the worker itself failed. \`cancelled()\` is asked
 * now and then; a cancelled conversion ends its worker and resolves to null.
 */
function convertInWorker(converter, text, { timeLimitMs, passageLimitMs, cancelled }) {
  const { worker } = converter;
  const id = (lastId += 1);
  converter.busy = true;
  return new Promise((resolve, reject) => {
    let watch = null;
    let limit = null;
    let passage = null;
    const finish = (settle, value, { keep = false } = {}) => {
      clearTimeout(limit);
      clearTimeout(passage);
      clearInterval(watch);
      worker.onmessage = null;
      worker.onerror = null;
      worker.onmessageerror = null;
      converter.busy = false;
      // A worker that another conversion has replaced meanwhile is not kept.
      if (!keep || kept !== converter) endConverter(converter);
      settle(value);
    };
    const awaitPassage = () => {
      clearTimeout(passage);
      passage = setTimeout(() => finish(reject, new Error(TOO_SLOW_PASSAGE)), passageLimitMs);
    };
    worker.onmessage = ({ data }) => {
      if (data?.id !== undefined && data.id !== id) return;
      if (data?.beat) awaitPassage();
      else if (data?.error !== undefined) finish(reject, new Error(data.error), { keep: true });
      else finish(resolve, Array.isArray(data?.pieces) ? data.pieces : [], { keep: true });
    };
    worker.onerror = (event) => {
      event.preventDefault?.();
      finish(reject, new Error(CONVERTER_STOPPED));
    };
    worker.onmessageerror = () => finish(reject, new Error(CONVERTER_STOPPED));
    limit = setTimeout(() => finish(reject, new Error(TOO_SLOW_TEXT)), timeLimitMs);
    awaitPassage();
    // A newer open stops this conversion rather than letting it run on unseen.
    watch = setInterval(() => {
      if (cancelled()) finish(resolve, null);
    }, 250);
    worker.postMessage({ id, text });
  });
}

/**
 * The HTML pieces of a Markdown text (see markdown-blocks.js), converted in a worker from
 * `startWorker`. Rejects with the refusal of a text past the bounds, or when no worker starts, the
 * worker fails, the conversion fails or runs out of time; resolves to null when `cancelled()`
 * turned true meanwhile.
 */
export async function convertMarkdown(
  text,
  { startWorker, timeLimitMs = MARKDOWN_TIME_LIMIT_MS, passageLimitMs = MARKDOWN_PASSAGE_LIMIT_MS, cancelled = () => false } = {},
) {
  const refusal = markdownRefusal(text);
  if (refusal) throw new Error(refusal);
  const converter = converterFor(startWorker);
  if (!converter) throw new Error(CONVERTER_UNAVAILABLE);
  return convertInWorker(converter, text, { timeLimitMs, passageLimitMs, cancelled });
}
