import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  easeGauge,
  metricTexts,
  posShares,
  orderedEntities,
  entityBadgeClass,
  posBadgeClass,
  sentimentSummary,
  keywordMatches,
  THEME_COLORS,
} from '../../app/analysis-panel/format.js';
import { fakeResult, HOSTILE_NAME } from './fake-result.js';

test('metric cards: grouping and fixed decimals, including a text without tokens', () => {
  const texts = metricTexts(fakeResult());
  assert.equal(texts['m-words'], (12345).toLocaleString());
  assert.equal(texts['m-grade'], '8.0');
  assert.equal(texts['m-ease'], '62.3');
  assert.equal(texts['m-ld'], '52.3%');
  assert.equal(texts['m-ttr'], '0.400');
  assert.equal(texts['m-avgsl'], '18');
  const empty = metricTexts({ totalTokens: 0, uniqueWords: 0, sentences: 1, avgSentLen: 0, ttr: 0, ld: 0, fkGrade: 0, fleschEase: 100, hapax: 0 });
  assert.deepEqual(
    [empty['m-words'], empty['m-ld'], empty['m-ttr'], empty['m-grade'], empty['m-ease']],
    ['0', '0.0%', '0.000', '0.0', '100'],
  );
});

test('readability gauge bands, labels and colours', () => {
  for (const [ease, label, color] of [
    [100, 'Easy read (100)', 'var(--teal)'],
    [70, 'Easy read (70)', 'var(--teal)'],
    [62.3, 'Standard (62.3)', 'var(--gold)'],
    [50, 'Standard (50)', 'var(--gold)'],
    [49.9, 'Difficult (49.9)', 'var(--rose)'],
    [29.9, 'Very difficult (29.9)', 'var(--rose)'],
  ]) {
    const gauge = easeGauge(ease);
    assert.equal(gauge.label, label);
    assert.equal(gauge.color, color);
    assert.equal(gauge.width, ease);
  }
});

test('part-of-speech shares are rounded, in fixed order, and 0 without tokens', () => {
  assert.deepEqual(
    posShares({ NOUN: 1, VERB: 1, ADJ: 1, ADV: 0, FUNC: 0 }).map((r) => [r.pos, r.pct]),
    [['NOUN', 33], ['VERB', 33], ['ADJ', 33], ['ADV', 0], ['FUNC', 0]],
  );
  assert.ok(posShares({ NOUN: 0, VERB: 0, ADJ: 0, ADV: 0, FUNC: 0 }).every((r) => r.pct === 0));
});

test('entities: persons, organisations, places, then others; by mentions within a type', () => {
  const names = orderedEntities(fakeResult().entities).map((e) => e.name);
  assert.deepEqual(names, [HOSTILE_NAME, 'Elizabeth', 'Army', 'London', 'Thing']);
  assert.equal(entityBadgeClass('WEIRD'), 'ent-OTHER');
  assert.equal(posBadgeClass('FUNC'), 'pos-OTHER');
  assert.equal(THEME_COLORS[9 % 8], 'var(--teal)');
});

test('sentiment summary: tone thresholds and ties going to the later section', () => {
  assert.deepEqual(sentimentSummary(fakeResult().sentimentArc), {
    tone: 'generally positive',
    positive: 'End',
    negative: '<i>Dark</i> start',
  });
  assert.deepEqual(sentimentSummary([{ title: 'A', score: 0 }, { title: 'B', score: 0 }]), {
    tone: 'tonally balanced',
    positive: 'B',
    negative: 'B',
  });
  assert.equal(sentimentSummary([{ title: 'x', score: -0.2 }]).tone, 'predominantly dark');
  assert.equal(sentimentSummary([]), null);
});

test('keyword filter: trimmed lower-case text within the lemma, and the part of speech', () => {
  const cases = [
    [{ lemma: 'walking', pos: 'VERB' }, ' ING ', 'VERB', true],
    [{ lemma: 'sing', pos: 'NOUN' }, 'ing', 'VERB', false],
    [{ lemma: 'happy', pos: 'ADJ' }, 'ing', '', false],
    [{ lemma: 'happy', pos: 'ADJ' }, '', '', true],
    [{ lemma: 'happy', pos: 'ADJ' }, '  ', 'VERB', false],
  ];
  for (const [row, query, pos, expected] of cases) assert.equal(keywordMatches(row, query, pos), expected, JSON.stringify([row, query, pos]));
});

test('sparkline values: a lemma’s tokens in each chapter with text, first 30 only', async () => {
  const { chapterLemmaCounts } = await import('../../app/analysis-panel/words.js');
  const chapters = [
    { title: 'a', text: 'She walked; walking, she walks.' },
    { title: 'empty', text: '' },
    { title: 'b', text: 'No such word here.' },
    ...Array.from({ length: 40 }, () => ({ title: 'c', text: 'walk' })),
  ];
  const series = chapterLemmaCounts(chapters, ['walk', 'absent']);
  assert.equal(series.get('walk').length, 30);
  assert.deepEqual(series.get('walk').slice(0, 3), [3, 0, 1]);
  assert.ok(series.get('absent').every((n) => n === 0));
});
