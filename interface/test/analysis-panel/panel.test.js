// The panel in the page's own markup: tabs filled from a small result, the empty states, the
// refresh after a run, and book text that stays text.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, resetRecord } from '../shell/support/page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { provided, withdraw, PROVIDED_OPERATIONS } from '../../app/shell/providers.js';
import { runNLP } from '../../app/analysis/run.js';
import { initAnalysisPanel, updateAnalysisPanel, filterKeywords } from '../../app/analysis-panel/index.js';
import { fakeResult, HOSTILE_NAME } from './fake-result.js';

let document;
let window;
let stop;
const $ = (id) => document.getElementById(id);
const shown = (id) => $(id).style.display !== 'none';
const rows = (selector) => [...document.querySelectorAll(selector)];

beforeEach(() => {
  ({ document, window } = installPage({ markup: true }));
  resetRecord(state, createInitialState());
  stop = initAnalysisPanel();
});

afterEach(() => {
  stop?.();
  for (const name of Object.keys(PROVIDED_OPERATIONS)) withdraw(name);
  removePage();
});

test('without a result every tab keeps its empty note', () => {
  state.nlp = null;
  updateAnalysisPanel();
  assert.ok(shown('panel-empty'));
  assert.ok(!shown('panel-content'));
  assert.ok(shown('themes-loading'));
  assert.equal($('m-words').textContent, '—');
  provided('renderThemesPanel')();
  provided('renderChapterChart')();
  assert.ok(!shown('themes-content'));
});

test('Overview: cards, gauge and part-of-speech bars', () => {
  state.nlp = fakeResult();
  updateAnalysisPanel();
  assert.ok(!shown('panel-empty'));
  assert.ok(shown('panel-content'));
  assert.equal($('m-words').textContent, (12345).toLocaleString());
  assert.equal($('m-hapax').textContent, (1001).toLocaleString());
  assert.equal($('m-grade').textContent, '8.0');
  assert.equal($('gauge-ease-lbl').textContent, 'Standard (62.3)');
  assert.equal($('gauge-ease').style.width, '62.3%');
  assert.deepEqual(
    rows('#pos-chart .pos-row').map((r) => r.textContent),
    ['Nouns50%', 'Verbs25%', 'Adjectives10%', 'Adverbs5%', 'Function10%'],
  );
});

test('one chapter hides the chapter chart and the sentiment chart', () => {
  state.nlp = fakeResult({ chapterNLP: [{ title: 'x', ttr: 1, ld: 1, words: 3 }], sentimentArc: [{ title: 'Full text', score: 0.1 }] });
  updateAnalysisPanel();
  assert.equal($('chapter-chart').style.display, 'none');
  assert.equal($('sentiment-chart').style.display, 'none');
  assert.match($('sentiment-summary').textContent, /Most positive section: Full text\. Most negative: Full text\.$/);
});

test('Themes: cards, focus areas, summary, phrases and dates, with book text as text', () => {
  state.nlp = fakeResult();
  updateAnalysisPanel();
  assert.ok(!shown('themes-loading'));
  assert.ok(shown('themes-content'));
  const cards = rows('#theme-clusters .theme-card');
  assert.equal($('theme-clusters').querySelector('.engine-badge').textContent, 'heuristic engine');
  assert.equal(cards.length, 2);
  assert.equal(cards[0].querySelector('.theme-name').textContent, 'Love & <b>Romance</b>');
  assert.equal(cards[0].querySelector('b'), null);
  assert.equal(cards[0].querySelector('.theme-words').textContent, 'love ×7 · heart ×3');
  assert.equal(cards[1].querySelector('.theme-pct').textContent, '46%');
  assert.equal($('focus-areas').textContent, 'social67%');
  assert.equal(
    $('sentiment-summary').textContent,
    'Overall tone is generally positive. Most positive section: End. Most negative: <i>Dark</i> start.',
  );
  assert.equal($('sentiment-summary').querySelector('b').textContent, 'generally positive');
  assert.equal($('noun-phrases').textContent, 'young lady ×12');
  assert.equal($('temporal-markers').textContent, 'seasonwinter3×');
});

test('Themes: empty lists show their notes', () => {
  state.nlp = fakeResult({ themes: [], focusAreas: [], nounPhrases: [], temporalMarkers: [] });
  updateAnalysisPanel();
  assert.match($('theme-clusters').textContent, /No dominant themes detected/);
  assert.equal($('focus-areas').textContent, 'No focus data');
  assert.equal($('noun-phrases').textContent, 'No noun phrases detected');
  assert.equal($('temporal-markers').textContent, 'No temporal markers found');
});

test('Words: ranked rows and the text and part-of-speech filters', () => {
  state.nlp = fakeResult();
  state.chapterTexts = [{ title: 'One', text: 'Elizabeth walked. Elizabeth sang.' }, { title: 'Two', text: 'Happy Elizabeth.' }];
  updateAnalysisPanel();
  const list = rows('#kw-list .kw-row');
  assert.deepEqual(list.map((r) => r.querySelector('.kw-word').textContent), ['elizabeth', 'walking', 'sing', 'happy', 'bring']);
  assert.equal(list[0].querySelector('.kw-rank').textContent, '1');
  assert.ok(list[1].querySelector('.kw-badge').classList.contains('pos-VERB'));
  const visible = () => rows('#kw-list .kw-row').filter((r) => r.style.display !== 'none').map((r) => r.dataset.lemma);
  $('pos-filter').value = 'VERB';
  filterKeywords('ing');
  assert.deepEqual(visible(), ['walking', 'bring']);
  filterKeywords('');
  assert.deepEqual(visible(), ['walking', 'bring']);
  $('pos-filter').value = '';
  filterKeywords(' HAP ');
  assert.deepEqual(visible(), ['happy']);
});

test('Entities: ordered rows, hostile names as text, and the empty note', () => {
  state.nlp = fakeResult();
  updateAnalysisPanel();
  const list = rows('#ent-list .ent-row');
  assert.equal(list[0].querySelector('.ent-name').textContent, HOSTILE_NAME);
  assert.equal($('ent-list').querySelector('img'), null);
  assert.equal(window.__pwned, undefined);
  assert.deepEqual(
    list.map((r) => r.querySelector('.ent-count').textContent),
    ['20×', '10×', '3×', '50×', '99×'],
  );
  assert.ok(list[4].querySelector('.ent-badge').classList.contains('ent-OTHER'));
  state.nlp = fakeResult({ entities: [] });
  updateAnalysisPanel();
  assert.equal($('ent-list').textContent, 'No entities detected. Try a longer text.');
});

test('Entities: more than 40 show 40 rows, persons first', () => {
  const entities = [
    { name: 'Bigplace', type: 'PLACE', count: 999 },
    ...Array.from({ length: 45 }, (_, i) => ({ name: `Person${i}`, type: 'PERSON', count: i + 1 })),
  ];
  state.nlp = fakeResult({ entities });
  updateAnalysisPanel();
  const names = rows('#ent-list .ent-name').map((n) => n.textContent);
  assert.equal(names.length, 40);
  assert.ok(!names.includes('Bigplace'));
  assert.equal(names[0], 'Person44');
});

test('a finished analysis run refills the panel without any caller asking', async () => {
  state.fullText = 'Elizabeth Bennet walked to London with Jane. '.repeat(30);
  state.chapterTexts = [];
  await runNLP(state, { delay: 0, yieldFn: () => Promise.resolve() });
  assert.ok(state.nlp);
  assert.ok(shown('panel-content'));
  assert.equal($('m-words').textContent, state.nlp.totalTokens.toLocaleString());
  assert.ok(rows('#kw-list .kw-row').length > 0);
});

test('clicking an entity row asks for its entity page when that page exists', () => {
  const opened = [];
  window.openEntityPage = (name) => opened.push(name);
  state.nlp = fakeResult();
  updateAnalysisPanel();
  rows('#ent-list .ent-row')[1].click();
  assert.deepEqual(opened, ['Elizabeth']);
});
