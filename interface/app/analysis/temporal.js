// Temporal markers: years, decades, eras, seasons, times of day and period words, each value kept
// once. The patterns match inside longer words on purpose (fallen gives fall, today gives day).

const TEMPORAL_PATTERNS = Object.freeze([
  Object.freeze({ type: 'year', pattern: /1\d{3}|20[0-2]\d/g }),
  Object.freeze({ type: 'decade', pattern: /(?:the\s+)?(?:18|19|20)\d0s/gi }),
  Object.freeze({
    type: 'era',
    pattern: new RegExp(
      'ancient|medieval|modern|contemporary|victorian|renaissance|enlightenment|industrial|' +
        'postwar|wartime|pre-war|cold war',
      'gi',
    ),
  }),
  Object.freeze({ type: 'season', pattern: /spring|summer|autumn|fall|winter/gi }),
  Object.freeze({
    type: 'time',
    pattern: /morning|afternoon|evening|night|midnight|dawn|dusk|noon|sunrise|sunset/gi,
  }),
  Object.freeze({
    type: 'period',
    pattern: /century|decade|generation|era|age|epoch|period|year|month|week|day/gi,
  }),
]);

const MAX_MARKERS = 20;

/**
 * The first 20 distinct temporal values, pattern by pattern in table order, each in text order.
 * @param {string} text
 * @returns {{ type: string, value: string, count: number }[]}
 */
export function extractTemporalMarkers(text) {
  const markers = [];
  if (typeof text !== 'string') return markers;
  const seen = new Set();
  for (const { type, pattern } of TEMPORAL_PATTERNS) {
    // matchAll works on its own copy of the pattern, so the shared table is never mutated.
    for (const match of text.matchAll(pattern)) {
      const value = match[0].trim().toLowerCase();
      if (value.length <= 2 || seen.has(value)) continue;
      seen.add(value);
      markers.push({ type, value, count: 1 });
      if (markers.length === MAX_MARKERS) return markers;
    }
  }
  return markers;
}
