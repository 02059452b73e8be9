// Theme and focus-domain scoring: fixed seed lists counted against the analysed words.

import { countOccurrences } from './counting.js';
import { FOCUS_DOMAINS, THEME_SEEDS } from './word-tables.js';

const MIN_THEME_SCORE = 2;
const MAX_THEMES = 8;
const MAX_THEME_WORDS = 6;

/**
 * Themes of a text, best first. A seed counts by its lemma; when the lemma never occurs, by its
 * exact token, so inflected seeds (years, rights) whose lemmas differ still count.
 * @param {string[]} tokens
 * @param {string[]} lemmas
 * @returns {{ theme: string, score: number, strength: number, words: { word: string, count: number }[] }[]}
 */
export function extractThemes(tokens, lemmas) {
  const lemmaCounts = countOccurrences(lemmas ?? []);
  const tokenCounts = countOccurrences(tokens ?? []);
  const scored = [];
  for (const [theme, seeds] of Object.entries(THEME_SEEDS)) {
    let score = 0;
    const matched = [];
    for (const seed of seeds) {
      const count = lemmaCounts.get(seed) || tokenCounts.get(seed) || 0;
      if (count > 0) {
        score += count;
        matched.push({ word: seed, count });
      }
    }
    if (score > 0) scored.push({ theme, score, matched });
  }
  const best = Math.max(1, ...scored.map((t) => t.score));
  // Array sort is stable, so equal counts keep seed order and equal scores keep table order.
  return scored
    .sort((a, b) => b.score - a.score)
    .filter((t) => t.score >= MIN_THEME_SCORE)
    .slice(0, MAX_THEMES)
    .map(({ theme, score, matched }) => ({
      theme,
      score,
      strength: score / best,
      words: matched.sort((a, b) => b.count - a.count).slice(0, MAX_THEME_WORDS),
    }));
}

/**
 * Share of each focus domain among the domain words of a text; empty when none occurs. A token
 * listed in two domains counts in both.
 * @param {string[]} tokens
 * @returns {{ domain: string, count: number, pct: number, color: string }[]}
 */
export function extractFocusAreas(tokens) {
  const tokenCounts = countOccurrences(tokens ?? []);
  const domains = Object.entries(FOCUS_DOMAINS).map(([domain, { color, words }]) => {
    let count = 0;
    for (const word of new Set(words)) count += tokenCounts.get(word) ?? 0;
    return { domain, count, color };
  });
  const total = domains.reduce((sum, d) => sum + d.count, 0);
  if (total === 0) return [];
  return domains
    .sort((a, b) => b.count - a.count)
    .filter((d) => d.count > 0)
    .map(({ domain, count, color }) => ({ domain, count, pct: Math.round((count / total) * 100), color }));
}
