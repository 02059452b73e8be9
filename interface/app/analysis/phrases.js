// Recurring noun phrases: adjective-or-noun + noun pairs and "noun of noun" triples.

import { getPOS } from './pos.js';

const DEFAULT_TOP_N = 30;
const MIN_PHRASE_COUNT = 2;

/**
 * Phrases seen at least twice, most frequent first, ties in order of first appearance.
 * @param {string[]} tokens
 * @param {string[]} [_lemmas] accepted for symmetry with the other scorers; phrases keep the words as written
 * @param {number} [topN]
 * @returns {{ phrase: string, count: number }[]}
 */
export function extractNounPhrases(tokens, _lemmas, topN = DEFAULT_TOP_N) {
  const list = tokens ?? [];
  // Parts of speech are looked up once per token, not once per window they appear in.
  const pos = list.map(getPOS);
  const counts = new Map();
  const add = (phrase) => counts.set(phrase, (counts.get(phrase) ?? 0) + 1);
  for (let i = 0; i < list.length - 1; i++) {
    const first = list[i];
    const second = list[i + 1];
    if (
      (pos[i] === 'ADJ' || pos[i] === 'NOUN') &&
      pos[i + 1] === 'NOUN' &&
      first.length > 2 &&
      second.length > 2
    ) {
      add(`${first} ${second}`);
    }
    if (i + 2 < list.length && second === 'of' && pos[i] === 'NOUN' && pos[i + 2] === 'NOUN') {
      add(`${first} of ${list[i + 2]}`);
    }
  }
  return [...counts]
    .filter(([, count]) => count >= MIN_PHRASE_COUNT)
    .sort((a, b) => b[1] - a[1])
    .slice(0, topN ?? DEFAULT_TOP_N)
    .map(([phrase, count]) => ({ phrase, count }));
}
