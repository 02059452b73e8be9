// The panel's drawings are small and drawn once: each asks for a canvas kept in memory, never an
// accelerated one (the first of those made the web view set up its graphics context, holding the
// page for about half a second as a book's first page came up).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { state } from '../../app/shell/state.js';
import { drawSparkline, renderChapterChart, renderSentimentChart } from '../../app/analysis-panel/chart.js';

function recordingCanvas(id) {
  const asked = [];
  const ctx = new Proxy({}, { get: (target, name) => (name in target ? target[name] : () => ({ width: 10 })), set: (target, name, value) => ((target[name] = value), true) });
  return { id, asked, style: {}, clientWidth: 276, getContext: (kind, options) => (asked.push([kind, options ?? null]), ctx) };
}

test('every drawing of the panel asks for a 2D canvas kept in memory', () => {
  const canvases = { 'chapter-chart': recordingCanvas('chapter-chart'), 'sentiment-chart': recordingCanvas('sentiment-chart') };
  const previousDocument = globalThis.document;
  globalThis.document = { getElementById: (id) => canvases[id] ?? null, documentElement: null };
  try {
    state.nlp = {
      chapterNLP: [{ title: 'One', ttr: 0.5, ld: 0.4, words: 100 }, { title: 'Two', ttr: 0.6, ld: 0.5, words: 120 }],
      sentimentArc: [{ title: 'One', score: 0.2 }, { title: 'Two', score: -0.1 }, { title: 'Three', score: 0.3 }],
    };
    renderChapterChart();
    renderSentimentChart();
    const spark = recordingCanvas('spark');
    drawSparkline(spark, [1, 3, 2]);
    drawSparkline(spark, [1, 3, 2], '#b8860b');
    for (const canvas of [...Object.values(canvases), spark]) {
      assert.ok(canvas.asked.length > 0, `${canvas.id} was drawn`);
      for (const [kind, options] of canvas.asked) {
        assert.equal(kind, '2d');
        assert.equal(options?.willReadFrequently, true, `${canvas.id}: a canvas kept in memory`);
      }
    }
  } finally {
    globalThis.document = previousDocument;
    state.nlp = null;
  }
});
