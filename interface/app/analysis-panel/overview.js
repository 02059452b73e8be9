// The Overview tab: the nine metric cards, the readability gauge and the part-of-speech bars.
import { state } from '../shell/state.js';
import { easeGauge, metricTexts, posShares } from './format.js';
import { byId, el, setShown } from './dom.js';

export function fillOverview(nlp = state.nlp) {
  if (!nlp) return;
  setShown(byId('panel-empty'), false);
  setShown(byId('panel-content'), true);
  for (const [id, text] of Object.entries(metricTexts(nlp))) {
    const node = byId(id);
    if (node) node.textContent = text;
  }
  const gauge = easeGauge(nlp.fleschEase);
  const label = byId('gauge-ease-lbl');
  if (label) label.textContent = gauge.label;
  const fill = byId('gauge-ease');
  if (fill) {
    fill.style.width = `${gauge.width}%`;
    fill.style.background = gauge.color;
  }
}

export function renderPOSChart() {
  const container = byId('pos-chart');
  if (!container || !state.nlp) return;
  container.replaceChildren(
    ...posShares(state.nlp.posCounts).map(({ label, color, pct }) => {
      const row = el('div', 'pos-row');
      const track = el('div', 'pos-track');
      const fill = el('div', 'pos-fill');
      fill.style.width = `${pct}%`;
      fill.style.background = color;
      track.append(fill);
      row.append(el('span', 'pos-label', label), track, el('span', 'pos-pct', `${pct}%`));
      return row;
    }),
  );
}
