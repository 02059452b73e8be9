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

export const UNIT_PARTS = 0;
export const UNIT_SENTENCE = 1;
export const UNIT_BETWEEN = 2;

/**
 * Cuts `text` into its sentences and the stretches between them, in order: [{ start, text, unit }]
 * where `unit` is UNIT_SENTENCE for a sentence (exactly what `sentenceHits` tests) and
 * UNIT_BETWEEN for the text around sentences (too-short runs, a leading run of terminators).
 * Joined in order they give the text. Kept this way, a search is answered by the rows that match.
 */
export function splitIntoSentences(text) {
  const source = String(text ?? '');
  const units = [];
  let at = 0;
  SENTENCE.lastIndex = 0;
  let match;
  while ((match = SENTENCE.exec(source)) !== null) {
    if (match.index > at) units.push({ start: at, text: source.slice(at, match.index), unit: UNIT_BETWEEN });
    units.push({ start: match.index, text: match[0], unit: UNIT_SENTENCE });
    at = match.index + match[0].length;
  }
  if (at < source.length) units.push({ start: at, text: source.slice(at), unit: UNIT_BETWEEN });
  return units;
}
