// Small counting helpers shared by the scorers.

/** Occurrences of each distinct string, keyed in order of first appearance. */
export function countOccurrences(items) {
  const counts = new Map();
  for (const item of items) counts.set(item, (counts.get(item) ?? 0) + 1);
  return counts;
}

/** Rounds to a fixed number of decimals and keeps the result a number. */
export function roundTo(value, decimals) {
  const factor = 10 ** decimals;
  return Math.round(value * factor) / factor;
}
