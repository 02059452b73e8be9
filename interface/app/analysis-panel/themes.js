// The Themes tab: theme cards, focus areas, the sentiment arc and its summary, noun phrases and
// dates and times. Clicking a theme or a phrase searches the book for it.
import { state } from '../shell/state.js';
import { renderSentimentChart } from './chart.js';
import { NOUN_PHRASE_LIMIT, TEMPORAL_LIMIT, THEME_COLORS, sentimentSummary } from './format.js';
import { byId, callPageOperation, el, makeActivatable, setShown } from './dom.js';

const list = (value) => (Array.isArray(value) ? value : []);

function themeCard(theme, index) {
  const color = THEME_COLORS[index % THEME_COLORS.length];
  const pct = Math.round((Number(theme.strength) || 0) * 100);
  const card = el('div', 'theme-card');
  card.style.animationDelay = `${(index * 0.05).toFixed(2)}s`;
  const head = el('div', 'theme-head');
  const dot = el('span', 'theme-dot');
  dot.style.background = color;
  head.append(dot, el('span', 'theme-name', theme.theme), el('span', 'theme-pct', `${pct}%`));
  const words = el('div', 'theme-words');
  list(theme.words).forEach(({ word, count }, i) => {
    if (i > 0) words.append(' · ');
    words.append(`${word} `, el('span', 'theme-word-count', `×${count}`));
  });
  const bar = el('div', 'theme-bar');
  const fill = el('div', 'theme-bar-fill');
  fill.style.width = `${pct}%`;
  fill.style.background = color;
  bar.append(fill);
  card.append(head, words, bar);
  const first = list(theme.words)[0]?.word;
  makeActivatable(card, () => {
    if (first) callPageOperation('searchForWord', first);
  });
  return card;
}

function renderThemeClusters(themes) {
  const box = byId('theme-clusters');
  if (!box) return;
  const badge = el('span', 'engine-badge', 'heuristic engine');
  if (themes.length === 0) box.replaceChildren(badge, el('div', 'panel-empty-line', 'No dominant themes detected'));
  else box.replaceChildren(badge, ...themes.map(themeCard));
}

function renderFocusAreas(areas) {
  const box = byId('focus-areas');
  if (!box) return;
  if (areas.length === 0) {
    box.replaceChildren(el('div', 'panel-empty-line', 'No focus data'));
    return;
  }
  box.replaceChildren(
    ...areas.map(({ domain, pct, color }) => {
      const row = el('div', 'focus-row');
      const track = el('div', 'focus-track');
      const fill = el('div', 'focus-fill');
      fill.style.width = `${Number(pct) || 0}%`;
      fill.style.background = color;
      track.append(fill);
      row.append(el('span', 'focus-label', domain), track, el('span', 'focus-pct', `${pct}%`));
      return row;
    }),
  );
}

function renderSentimentSummary(arc) {
  const box = byId('sentiment-summary');
  if (!box) return;
  const summary = sentimentSummary(arc);
  if (!summary) {
    box.replaceChildren();
    return;
  }
  box.replaceChildren(
    'Overall tone is ',
    el('b', '', summary.tone),
    '. Most positive section: ',
    el('i', '', summary.positive),
    '. Most negative: ',
    el('i', '', summary.negative),
    '.',
  );
}

function renderNounPhrases(phrases) {
  const box = byId('noun-phrases');
  if (!box) return;
  if (phrases.length === 0) {
    box.replaceChildren(el('div', 'panel-empty-line', 'No noun phrases detected'));
    return;
  }
  box.replaceChildren(
    ...phrases.slice(0, NOUN_PHRASE_LIMIT).map(({ phrase, count }) => {
      const chip = el('span', 'np-chip', `${phrase} `);
      chip.append(el('span', 'np-count', `×${count}`));
      makeActivatable(chip, () => callPageOperation('searchForWord', phrase));
      return chip;
    }),
  );
}

function renderTemporalMarkers(markers) {
  const box = byId('temporal-markers');
  if (!box) return;
  if (markers.length === 0) {
    box.replaceChildren(el('div', 'panel-empty-line', 'No temporal markers found'));
    return;
  }
  box.replaceChildren(
    ...markers.slice(0, TEMPORAL_LIMIT).map(({ type, value, count }) => {
      const row = el('div', 'temporal-row');
      row.append(el('span', 'temporal-badge', type), el('span', 'temporal-value', value), el('span', 'temporal-count', `${count}×`));
      return row;
    }),
  );
}

export function renderThemesPanel() {
  const nlp = state.nlp;
  if (!nlp) return;
  setShown(byId('themes-loading'), false);
  setShown(byId('themes-content'), true);
  renderThemeClusters(list(nlp.themes));
  renderFocusAreas(list(nlp.focusAreas));
  renderSentimentChart();
  renderSentimentSummary(list(nlp.sentimentArc));
  renderNounPhrases(list(nlp.nounPhrases));
  renderTemporalMarkers(list(nlp.temporalMarkers));
}
