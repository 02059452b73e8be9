// The Words tab: the ranked keyword list with a per-chapter sparkline, and its two filters.
import { state } from '../shell/state.js';
import { tokenize } from '../analysis/tokenize.js';
import { lemmatize } from '../analysis/lemmatize.js';
import { chapterWordSeries } from '../analysis/run.js';
import { drawSparkline } from './chart.js';
import { KEYWORD_LIMIT, SPARKLINE_CHAPTERS, keywordMatches, posBadgeClass } from './format.js';
import { byId, callPageOperation, el, makeActivatable } from './dom.js';

/**
 * For each wanted lemma, its token count in each of the first chapters with text (whole chapter
 * text, not the analysed prefix). Counting every chapter once for all lemmas keeps this one pass.
 */
export function chapterLemmaCounts(chapters, lemmas) {
  const wanted = new Set(lemmas);
  const perChapter = (Array.isArray(chapters) ? chapters : [])
    .filter((c) => typeof c?.text === 'string' && c.text !== '')
    .slice(0, SPARKLINE_CHAPTERS)
    .map((chapter) => {
      const counts = new Map();
      for (const token of tokenize(chapter.text)) {
        const lemma = lemmatize(token);
        if (wanted.has(lemma)) counts.set(lemma, (counts.get(lemma) ?? 0) + 1);
      }
      return counts;
    });
  return new Map([...wanted].map((lemma) => [lemma, perChapter.map((counts) => counts.get(lemma) ?? 0)]));
}

export function renderKeywords() {
  const list = byId('kw-list');
  if (!list || !state.nlp) return;
  const words = (Array.isArray(state.nlp.topWords) ? state.nlp.topWords : []).slice(0, KEYWORD_LIMIT);
  // The analysis run counts these while it walks the chapters; a result it did not make is counted here.
  const series =
    chapterWordSeries(state.nlp, state.chapterTexts, SPARKLINE_CHAPTERS) ??
    chapterLemmaCounts(state.chapterTexts, words.map(([lemma]) => lemma));
  list.replaceChildren(
    ...words.map(([lemma, stat], i) => {
      const row = el('div', 'kw-row');
      row.dataset.lemma = lemma;
      row.dataset.pos = stat?.pos ?? '';
      const spark = el('canvas', 'kw-spark');
      spark.width = 40;
      spark.height = 16;
      row.append(
        el('span', 'kw-rank', i + 1),
        el('span', 'kw-word', lemma),
        el('span', `kw-badge ${posBadgeClass(stat?.pos)}`, stat?.pos ?? ''),
        spark,
        el('span', 'kw-count', stat?.count ?? 0),
      );
      const values = series.get(lemma) ?? [];
      drawSparkline(spark, values, Math.max(1, ...values));
      makeActivatable(row, () => callPageOperation('showConcordance', lemma));
      return row;
    }),
  );
}

export function filterKeywords(query) {
  const posFilter = byId('pos-filter')?.value ?? '';
  for (const row of document.querySelectorAll('#kw-list .kw-row')) {
    const shown = keywordMatches({ lemma: row.dataset.lemma, pos: row.dataset.pos }, query, posFilter);
    row.style.display = shown ? '' : 'none';
  }
}
