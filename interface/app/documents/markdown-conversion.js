// The bounds of a Markdown conversion. A text the converter cannot finish in reasonable time and
// memory (megabytes of nested brackets or quotes, say) is refused before it starts, and a
// conversion runs in a worker that is stopped when it runs past its time, so a hostile file gets a
// message instead of a frozen window.
import { eachMarkdownPiece } from './markdown-blocks.js';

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

const ASTERISK = 0x2a;
const UNDERSCORE = 0x5f;
const BACKTICK = 0x60;
const TILDE = 0x7e;

function isSpace(c) {
  return c === SPACE || c === TAB || c === LINE_FEED || c === 0x0d || c === 0x0c || Number.isNaN(c);
}

function isPunctuation(c) {
  return (c >= 0x21 && c <= 0x2f) || (c >= 0x3a && c <= 0x40) || (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e);
}

/** The index just past the line that starts at `i`. */
function lineEnd(source, i) {
  const end = source.indexOf('\n', i);
  return end < 0 ? source.length : end + 1;
}

/**
 * The deepest emphasis nesting of any paragraph of `text`: each run of "*" or "_" that can only open
 * emphasis (whitespace or punctuation before it, none after) goes one level in, each that can only
 * close it one level out; runs inside words, code spans and code blocks do not count, and a blank
 * line starts again from nothing.
 */
export function markdownEmphasisDepth(text) {
  const source = String(text ?? '');
  let deepest = 0;
  let depth = 0;
  let fence = 0;
  for (let i = 0; i < source.length; ) {
    const next = lineEnd(source, i);
    let start = i;
    while (start < next && (source.charCodeAt(start) === SPACE)) start += 1;
    const first = source.charCodeAt(start);
    if (first === BACKTICK || first === TILDE) {
      let run = start;
      while (run < next && source.charCodeAt(run) === first) run += 1;
      if (run - start >= 3 && start - i < 4) {
        fence = fence ? 0 : first;
        depth = 0;
        i = next;
        continue;
      }
    }
    if (fence || start >= next - 1 || start - i >= 4 || source.charCodeAt(i) === TAB) {
      // Code, or a blank line: a new paragraph starts after it.
      if (!fence && start >= next - 1) depth = 0;
      i = next;
      continue;
    }
    for (let j = start; j < next; j += 1) {
      const c = source.charCodeAt(j);
      if (c === BACKSLASH) {
        j += 1;
      } else if (c === BACKTICK) {
        let run = j;
        while (run < next && source.charCodeAt(run) === BACKTICK) run += 1;
        const close = source.indexOf('`'.repeat(run - j), run);
        j = close >= 0 && close < next ? close + (run - j) - 1 : run - 1;
      } else if (c === ASTERISK || c === UNDERSCORE) {
        let run = j;
        while (run < next && source.charCodeAt(run) === c) run += 1;
        const before = j > 0 ? source.charCodeAt(j - 1) : NaN;
        const after = run < source.length ? source.charCodeAt(run) : NaN;
        const opens = !isSpace(after) && (isSpace(before) || isPunctuation(before));
        const closes = !isSpace(before) && (isSpace(after) || isPunctuation(after));
        if (opens && !closes) {
          depth += 1;
          if (depth > deepest) deepest = depth;
        } else if (closes && !opens && depth > 0) depth -= 1;
        j = run - 1;
      }
    }
    i = next;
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

/**
 * The conversion in the worker as a queue of what it answers, read with `next()`: `{ piece, through }`
 * for each piece as it comes, then `{ end: true }`; `{ cancelled: true }` once `cancelled()` turned
 * true (asked now and then), `{ unavailable: true }` when the worker itself could not run. A
 * conversion error, or time running out (the whole conversion's or one passage's), rejects the next
 * read. The worker is ended when its conversion ends, and by `stop()`.
 */
function workerQueue(worker, text, { timeLimitMs, passageLimitMs, cancelled }) {
  const answers = [];
  let failure = null;
  let wake = null;
  let over = false;
  let watch = null;
  let limit = null;
  let passage = null;
  const stop = () => {
    if (over) return;
    over = true;
    clearTimeout(limit);
    clearTimeout(passage);
    clearInterval(watch);
    worker.terminate();
  };
  const answer = (item) => {
    answers.push(item);
    wake?.();
  };
  const fail = (err) => {
    if (over) return;
    stop();
    failure = err;
    wake?.();
  };
  const last = (item) => {
    if (over) return;
    stop();
    answer(item);
  };
  const awaitPassage = () => {
    clearTimeout(passage);
    passage = setTimeout(() => fail(new Error(TOO_SLOW_PASSAGE)), passageLimitMs);
  };
  let pieces = 0;
  worker.onmessage = ({ data }) => {
    if (over) return;
    if (data?.beat) awaitPassage();
    else if (data?.error !== undefined) fail(new Error(data.error));
    else if (typeof data?.piece === 'string') {
      pieces += 1;
      awaitPassage();
      answer({ piece: data.piece, through: Number(data.through) || 0 });
    } else if (data?.end) last({ end: true });
    else {
      // A worker that answers the whole conversion in one message.
      const all = Array.isArray(data?.pieces) ? data.pieces : [];
      stop();
      all.forEach((piece, i) => answer({ piece, through: (i + 1) / all.length }));
      answer({ end: true });
    }
  };
  // A worker that cannot run is no reason to refuse the book, unless it had begun to answer.
  const broken = () => (pieces ? fail(new Error('the conversion stopped unexpectedly')) : last({ unavailable: true }));
  worker.onerror = (event) => {
    event.preventDefault?.();
    broken();
  };
  worker.onmessageerror = broken;
  limit = setTimeout(() => fail(new Error(TOO_SLOW_TEXT)), timeLimitMs);
  awaitPassage();
  // A newer open stops this conversion rather than letting it run on unseen.
  watch = setInterval(() => {
    if (cancelled()) last({ cancelled: true });
  }, 250);
  worker.postMessage({ id: 1, text });
  return {
    async next() {
      while (!answers.length && !failure) await new Promise((resolve) => { wake = resolve; });
      wake = null;
      if (answers.length) return answers.shift();
      throw failure;
    },
    stop,
  };
}

/**
 * The HTML pieces of a Markdown text (see markdown-blocks.js) as they are converted, each
 * `{ html, through }` (`through`: the share of the text converted so far): in a worker from
 * `startWorker` where one starts, so the page can take each piece while the rest converts, else on
 * the page with `marked`. Throws the refusal of a text past the bounds, or when the conversion fails
 * or runs out of time; ends early when `cancelled()` turned true meanwhile. Leaving the loop early
 * ends the worker.
 */
export async function* streamMarkdown(
  text,
  { marked, startWorker, timeLimitMs = MARKDOWN_TIME_LIMIT_MS, passageLimitMs = MARKDOWN_PASSAGE_LIMIT_MS, cancelled = () => false } = {},
) {
  const refusal = markdownRefusal(text);
  if (refusal) throw new Error(refusal);
  const worker = workerFrom(startWorker);
  if (worker) {
    const queue = workerQueue(worker, text, { timeLimitMs, passageLimitMs, cancelled });
    try {
      for (;;) {
        const item = await queue.next();
        if (item.unavailable) break;
        if (item.end || item.cancelled) return;
        yield { html: item.piece, through: item.through };
      }
    } finally {
      queue.stop();
    }
  }
  yield* eachMarkdownPiece(text, marked);
}

/**
 * All the HTML pieces of a Markdown text at once (see `streamMarkdown`); null when `cancelled()`
 * turned true meanwhile.
 */
export async function convertMarkdown(text, options = {}) {
  const pieces = [];
  for await (const { html } of streamMarkdown(text, options)) pieces.push(html);
  return options.cancelled?.() ? null : pieces;
}
