// Pure per-step computations of the analysis run: word frequencies, readability and chapter
// statistics. The run (run.js) only sequences them, caps their input and yields between them.

import { roundTo } from './counting.js';
import { lemmatize } from './lemmatize.js';
import { getPOS, PARTS_OF_SPEECH } from './pos.js';
import { countSentences, estimateSyllables, fleschScores } from './readability.js';
import { tokenize } from './tokenize.js';

/** Distinct items among the first `limit` items divided by their number; 0 for none. */
export function typeTokenRatio(items, limit) {
  const window = items.length > limit ? items.slice(0, limit) : items;
  return window.length === 0 ? 0 : new Set(window).size / window.length;
}

/**
 * Frequency map of the content lemmas (stop words never get an entry) and its ranking, most
 * frequent first, ties in order of first appearance. A lemma keeps the part of speech of the
 * token that first produced it.
 * @param {string[]} tokens
 * @param {string[]} lemmas lemma of each token, same order
 * @param {string[]} posTags part of speech of each token, same order
 */
export function buildWordFrequencies(tokens, lemmas, posTags) {
  /** @type {Map<string, { count: number, pos: string }>} */
  const frequencies = new Map();
  for (let i = 0; i < tokens.length; i++) {
    if (posTags[i] === 'FUNC') continue;
    let stat = frequencies.get(lemmas[i]);
    if (!stat) {
      stat = { count: 0, pos: posTags[i] };
      frequencies.set(lemmas[i], stat);
    }
    stat.count++;
  }
  // Map order is insertion order, and the sort is stable: equal counts keep first appearance.
  const ranking = [...frequencies].sort((a, b) => b[1].count - a[1].count);
  return { frequencies, ranking };
}

/**
 * The two published word maps as plain lookup objects. They have no prototype, so a lemma such as
 * "constructor" is looked up like any other word.
 * @param {[string, { count: number, pos: string }][]} ranking
 */
export function toWordMaps(ranking) {
  const wordFreqMap = Object.create(null);
  const wordRankMap = Object.create(null);
  ranking.forEach(([lemma, stat], index) => {
    wordFreqMap[lemma] = stat;
    wordRankMap[lemma] = index + 1;
  });
  return { wordFreqMap, wordRankMap };
}

/** Number of tokens of each part of speech; all five keys present. */
export function countPartsOfSpeech(posTags) {
  const counts = Object.fromEntries(PARTS_OF_SPEECH.map((pos) => [pos, 0]));
  for (const pos of posTags) counts[pos]++;
  return counts;
}

/**
 * Counts and readability of the analysed text, rounded as they are stored.
 * @param {{ text: string, tokens: string[], lemmas: string[], posTags: string[], ranking: any[] }} input
 */
export function readabilitySummary(
  { text, tokens, lemmas, posTags, ranking },
  { ttrWindow, syllableSample },
) {
  const totalTokens = tokens.length;
  const sentences = countSentences(text);
  const contentTokens = posTags.reduce((n, pos) => (pos === 'FUNC' ? n : n + 1), 0);
  const syllables = estimateSyllables(tokens, syllableSample);
  const { grade, ease } = fleschScores(totalTokens, sentences, syllables);
  return {
    totalTokens,
    uniqueWords: new Set(lemmas).size,
    sentences,
    avgSentLen: Math.round(totalTokens / sentences),
    ttr: roundTo(typeTokenRatio(lemmas, ttrWindow), 3),
    ld: roundTo(contentTokens / Math.max(1, totalTokens), 3),
    fkGrade: roundTo(Math.max(0, grade), 1),
    fleschEase: roundTo(Math.min(100, Math.max(0, ease)), 1),
    hapax: ranking.reduce((n, [, stat]) => (stat.count === 1 ? n + 1 : n), 0),
    posCounts: countPartsOfSpeech(posTags),
  };
}

/**
 * Statistics of one chapter on the first `textCap` characters of its text (unrounded ratios).
 * @param {{ title?: string, text: string }} chapter
 */
export function chapterStats(chapter, { textCap, ttrWindow }) {
  const tokens = tokenize(chapter.text.slice(0, textCap));
  let content = 0;
  for (const token of tokens) if (getPOS(token) !== 'FUNC') content++;
  const lemmas = tokens.slice(0, ttrWindow).map(lemmatize);
  return {
    title: chapter.title || '',
    ttr: typeTokenRatio(lemmas, ttrWindow),
    ld: tokens.length === 0 ? 0 : content / tokens.length,
    words: tokens.length,
  };
}
