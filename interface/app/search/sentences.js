// The sentence rule of library-wide search, and the cutting of a text into parts that keep every
// sentence whole. A sentence is a run of at least 20 characters other than . ! ? together with the
// run of . ! ? that follows; line feeds do not cut, and a shorter run between terminators is never
// searched.

import { foldCase } from './marking.js';

const SENTENCE = /[^.!?]{20,}[.!?]*/g;
// A place where one sentence (or too-short run) has ended and the next begins.
const SENTENCE_BREAK = /[.!?](?=[^.!?])/g;

/**
 * Sentences of `text` whose folded form contains `needle` (already folded), in text order, at most
 * `limit`: { sent (trimmed), offset (of the untrimmed sentence, plus `base`) }.
 */
export function sentenceHits(text, needle, { limit = Infinity, base = 0, folded = foldCase(text) } = {}) {
  const hits = [];
  if (!needle || limit <= 0) return hits;
  SENTENCE.lastIndex = 0;
  let match;
  while ((match = SENTENCE.exec(text)) !== null) {
    const start = match.index;
    const end = start + match[0].length;
    if (folded.slice(start, end).includes(needle)) {
      hits.push({ sent: match[0].trim(), offset: base + start });
      if (hits.length >= limit) break;
    }
  }
  return hits;
}

export const PART_TARGET_LENGTH = 1000;

/**
 * Cuts `text` into consecutive parts of about `target` characters, each ending where a sentence
 * ends, so that no sentence spans two parts: [{ start, text }]. Joined in order they give the text.
 */
export function splitIntoParts(text, target = PART_TARGET_LENGTH) {
  const source = String(text ?? '');
  const parts = [];
  let at = 0;
  while (at < source.length) {
    let end = source.length;
    if (at + target < source.length) {
      SENTENCE_BREAK.lastIndex = at + target - 1;
      const found = SENTENCE_BREAK.exec(source);
      if (found) end = found.index + 1;
    }
    parts.push({ start: at, text: source.slice(at, end) });
    at = end;
  }
  return parts;
}
