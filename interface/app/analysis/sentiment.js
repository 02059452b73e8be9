// Lexicon sentiment: the balance of positive and negative words, from -1 to +1.

import { tokenize } from './tokenize.js';
import { NEGATIVE_WORDS, POSITIVE_WORDS } from './word-tables.js';

/** Positive and negative tokens of a token list. */
export function countPolarity(tokens) {
  let positive = 0;
  let negative = 0;
  for (const token of tokens) {
    if (POSITIVE_WORDS.has(token)) positive++;
    if (NEGATIVE_WORDS.has(token)) negative++;
  }
  return { positive, negative };
}

/** (p − n) / (p + n), or 0 when the text holds no sentiment word at all. */
export function polarityScore({ positive, negative }) {
  const total = positive + negative;
  return total === 0 ? 0 : (positive - negative) / total;
}

/** @param {string[]} tokens */
export function scoreSentiment(tokens) {
  return polarityScore(countPolarity(tokens ?? []));
}

/**
 * Cuts a long text into pieces of about `size` characters, each cut made at a white-space
 * character. No token spans white space, so tokenizing the pieces one by one gives the same tokens
 * as tokenizing the whole text, and a very long chapter can be scored between cooperative yields.
 * @param {string} text
 * @param {number} size
 */
export function* whiteSpaceChunks(text, size) {
  let start = 0;
  while (text.length - start > size) {
    let cut = start + size;
    while (cut < text.length && !/\s/.test(text[cut])) cut++;
    yield text.slice(start, cut);
    start = cut;
  }
  if (start < text.length) yield text.slice(start);
}

/** One arc point for a chapter record; a chapter without text scores 0. */
export function sentimentPoint(chapter) {
  return { title: chapter?.title ?? '', score: scoreSentiment(tokenize(chapter?.text)) };
}

/**
 * Sentiment of each chapter over its whole text (not capped).
 * @param {{ title?: string, text?: string }[]} chapters
 * @returns {{ title: string, score: number }[]}
 */
export function buildSentimentArc(chapters) {
  return (chapters ?? []).map(sentimentPoint);
}
