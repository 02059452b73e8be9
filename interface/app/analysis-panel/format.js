// Pure formatting and ordering rules of the analysis panel: how each figure of an analysis result
// is written, the readability band, part-of-speech shares, entity order and the sentiment summary.

/** Theme card colours, by the theme's position in the result (the list repeats after eight). */
export const THEME_COLORS = Object.freeze([
  'var(--gold)',
  'var(--teal)',
  'var(--rose)',
  'var(--blue)',
  'var(--ink3)',
  'var(--gold)',
  'var(--teal)',
  'var(--rose)',
]);

/** Part-of-speech rows of the Overview, in display order. */
export const POS_ROWS = Object.freeze([
  { pos: 'NOUN', label: 'Nouns', color: 'var(--blue)' },
  { pos: 'VERB', label: 'Verbs', color: 'var(--teal)' },
  { pos: 'ADJ', label: 'Adjectives', color: 'var(--rose)' },
  { pos: 'ADV', label: 'Adverbs', color: 'var(--gold)' },
  { pos: 'FUNC', label: 'Function', color: 'var(--ink4)' },
]);

export const KEYWORD_LIMIT = 50;
export const ENTITY_LIMIT = 40;
export const NOUN_PHRASE_LIMIT = 25;
export const TEMPORAL_LIMIT = 15;
export const SPARKLINE_CHAPTERS = 30;

const number = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);

/** An integer with the locale's digit grouping. */
export const grouped = (value) => number(value).toLocaleString();

/** The nine Overview cards: value element id → text shown. */
export function metricTexts(nlp) {
  return {
    'm-words': grouped(nlp.totalTokens),
    'm-unique': grouped(nlp.uniqueWords),
    'm-sents': grouped(nlp.sentences),
    'm-avgsl': String(number(nlp.avgSentLen)),
    'm-grade': number(nlp.fkGrade).toFixed(1),
    'm-ease': String(number(nlp.fleschEase)),
    'm-ld': `${(number(nlp.ld) * 100).toFixed(1)}%`,
    'm-ttr': number(nlp.ttr).toFixed(3),
    'm-hapax': grouped(nlp.hapax),
  };
}

/** The readability gauge for a Flesch ease: its label, fill width (percent) and fill colour. */
export function easeGauge(ease) {
  const e = number(ease);
  let band = 'Very difficult';
  if (e >= 70) band = 'Easy read';
  else if (e >= 50) band = 'Standard';
  else if (e >= 30) band = 'Difficult';
  let color = 'var(--rose)';
  if (e >= 70) color = 'var(--teal)';
  else if (e >= 50) color = 'var(--gold)';
  return { label: `${band} (${e})`, width: Math.max(0, Math.min(100, e)), color };
}

/** Each part of speech's rounded share of all counted tokens, in display order. */
export function posShares(posCounts = {}) {
  const counts = POS_ROWS.map(({ pos }) => number(posCounts?.[pos]));
  const total = counts.reduce((sum, count) => sum + count, 0);
  return POS_ROWS.map((row, i) => ({ ...row, pct: total > 0 ? Math.round((counts[i] / total) * 100) : 0 }));
}

const ENTITY_TYPE_ORDER = { PERSON: 0, ORG: 1, PLACE: 2 };

/** A copy of the entities: persons, organisations, places, then the rest; each type by mentions. */
export function orderedEntities(entities) {
  if (!Array.isArray(entities)) return [];
  const rank = (type) => ENTITY_TYPE_ORDER[type] ?? 3;
  return [...entities].sort((a, b) => rank(a.type) - rank(b.type) || number(b.count) - number(a.count));
}

/** The badge class of an entity type; unknown types share the OTHER colour. */
export function entityBadgeClass(type) {
  return `ent-${Object.hasOwn(ENTITY_TYPE_ORDER, type) ? type : 'OTHER'}`;
}

/** The badge class of a keyword's part of speech. */
export function posBadgeClass(pos) {
  return ['NOUN', 'VERB', 'ADJ', 'ADV'].includes(pos) ? `pos-${pos}` : 'pos-OTHER';
}

/**
 * Tone and extreme sections of a sentiment arc; ties go to the later section, so a flat arc names
 * its last section both times. Null for an empty arc.
 */
export function sentimentSummary(arc) {
  if (!Array.isArray(arc) || arc.length === 0) return null;
  const scores = arc.map((point) => number(point?.score));
  const mean = scores.reduce((sum, s) => sum + s, 0) / scores.length;
  let tone = 'tonally balanced';
  if (mean > 0.15) tone = 'generally positive';
  else if (mean < -0.15) tone = 'predominantly dark';
  let best = 0;
  let worst = 0;
  scores.forEach((score, i) => {
    if (score >= scores[best]) best = i;
    if (score <= scores[worst]) worst = i;
  });
  return { tone, positive: arc[best]?.title ?? '', negative: arc[worst]?.title ?? '' };
}

/** Keeps a keyword row when it matches the typed text (trimmed, any case) and the chosen part of speech. */
export function keywordMatches({ lemma, pos }, query, posFilter) {
  const text = String(query ?? '').trim().toLowerCase();
  return (text === '' || String(lemma).includes(text)) && (!posFilter || posFilter === pos);
}
