// How deeply a Markdown text nests emphasis. Emphasis opened inside emphasis, hundreds of levels
// deep in one paragraph, costs the converter time that grows far faster than the text; no real
// book comes near it. Only real nesting counts: an opening run of "*" or "_" is a level only when a
// closing run of the same character closes it later in its paragraph, so a long paragraph of
// openers that nothing closes (plain text with stray asterisks) nests nothing.

const SPACE = 0x20;
const TAB = 0x09;
const LINE_FEED = 0x0a;
const BACKSLASH = 0x5c;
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
 * The emphasis of one paragraph: openers wait on a stack; a closer closes the nearest waiting opener
 * of its character (openers above it are left unclosed, as the converter leaves them). The depth is
 * then counted over the closed pairs alone, which nest properly.
 */
class Paragraph {
  constructor() {
    this.reset();
  }

  reset() {
    this.events = []; // +index of an opener, or −(index + 1) of the opener a closer closed
    this.stack = [];
    this.waiting = { [ASTERISK]: 0, [UNDERSCORE]: 0 };
    this.closed = new Set();
  }

  open(c) {
    const index = this.events.length;
    this.events.push(index);
    this.stack.push({ c, index });
    this.waiting[c] += 1;
  }

  close(c) {
    if (!this.waiting[c]) return;
    for (;;) {
      const top = this.stack.pop();
      this.waiting[top.c] -= 1;
      if (top.c === c) {
        this.closed.add(top.index);
        this.events.push(-(top.index + 1));
        return;
      }
    }
  }

  /** The deepest nesting of closed pairs; the paragraph starts again empty. */
  end() {
    let depth = 0;
    let deepest = 0;
    if (this.closed.size) {
      for (const event of this.events) {
        if (event >= 0) {
          if (this.closed.has(event)) {
            depth += 1;
            if (depth > deepest) deepest = depth;
          }
        } else depth -= 1;
      }
    }
    this.reset();
    return deepest;
  }
}

/**
 * The deepest emphasis nesting of any paragraph of `text`: each run of "*" or "_" that can only open
 * emphasis (whitespace or punctuation before it, none after) that a later run which can only close
 * it does close goes one level in; runs inside words, code spans and code blocks do not count, and a
 * blank line starts a new paragraph.
 */
export function markdownEmphasisDepth(text) {
  const source = String(text ?? '');
  const paragraph = new Paragraph();
  let deepest = 0;
  let fence = 0;
  const endParagraph = () => {
    deepest = Math.max(deepest, paragraph.end());
  };
  for (let i = 0; i < source.length; ) {
    const next = lineEnd(source, i);
    let start = i;
    while (start < next && source.charCodeAt(start) === SPACE) start += 1;
    const first = source.charCodeAt(start);
    if (first === BACKTICK || first === TILDE) {
      let run = start;
      while (run < next && source.charCodeAt(run) === first) run += 1;
      if (run - start >= 3 && start - i < 4) {
        fence = fence ? 0 : first;
        endParagraph();
        i = next;
        continue;
      }
    }
    if (fence || start >= next - 1 || start - i >= 4 || source.charCodeAt(i) === TAB) {
      // Code, or a blank line: a new paragraph starts after it.
      if (!fence && start >= next - 1) endParagraph();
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
        if (opens && !closes) paragraph.open(c);
        else if (closes && !opens) paragraph.close(c);
        j = run - 1;
      }
    }
    i = next;
  }
  endParagraph();
  return deepest;
}
