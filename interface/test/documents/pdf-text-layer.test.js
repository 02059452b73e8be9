import { test } from 'node:test';
import assert from 'node:assert/strict';
import { layoutTextLayer, quadBox } from '../../app/documents/pdf-text-layer.js';
import { openGeneratedPdf } from './support/generated-pdf.js';

// A stand-in for the engine's structured text: lines of [char, [x0, y0, x1, y1]] boxes, walked
// the way the engine walks them (upright quads, corner order ul, ur, ll, lr).
function fakeStructuredText(lines) {
  return {
    walk(walker) {
      for (const line of lines) {
        for (const [c, [x0, y0, x1, y1]] of line) {
          walker.onChar(c, [x0, y1], null, y1 - y0, [x0, y0, x1, y0, x0, y1, x1, y1]);
        }
        walker.endLine();
      }
    },
  };
}

const glyphs = (text, x, y, w = 5, h = 10) =>
  Array.from(text, (c, i) => [c, [x + i * w, y, x + (i + 1) * w, y + h]]);

const words = (items) => items.filter((i) => i.kind === 'word');

test('words are boxed from their glyphs, scaled and placed relative to a page origin not at zero', () => {
  const page = fakeStructuredText([glyphs('Hi there', 110, 220), glyphs('end', 110, 240)]);
  const items = layoutTextLayer(page, 2, [100, 200, 400, 600]);
  assert.deepEqual(items, [
    { kind: 'word', text: 'Hi ', left: 20, top: 40, width: 20, height: 20, fontSize: 20 },
    { kind: 'word', text: 'there', left: 50, top: 40, width: 50, height: 20, fontSize: 20 },
    { kind: 'lineBreak' },
    { kind: 'word', text: 'end', left: 20, top: 80, width: 30, height: 20, fontSize: 20 },
    { kind: 'lineBreak' },
  ]);
});

test('the word box is the union of uneven glyph boxes', () => {
  const page = fakeStructuredText([
    [
      ['g', [0, 12, 6, 26]], // descender reaches lowest
      ['l', [6, 8, 9, 22]], // ascender reaches highest
      ['y', [9, 12, 15, 26]],
    ],
  ]);
  const [word] = words(layoutTextLayer(page, 1.5, [0, 0, 100, 100]));
  assert.deepEqual(word, { kind: 'word', text: 'gly', left: 0, top: 12, width: 22.5, height: 27, fontSize: 27 });
});

test('words with no width or no height are left out, their text with them', () => {
  const cases = [
    ['zero width', [['x', [10, 10, 10, 20]]]],
    ['zero height', [['x', [10, 20, 15, 20]]]],
    ['two collapsed glyphs', [['a', [10, 10, 10, 10]], ['b', [10, 10, 10, 10]]]],
  ];
  for (const [name, line] of cases) {
    const items = layoutTextLayer(fakeStructuredText([line]), 1, [0, 0, 50, 50]);
    assert.deepEqual(items, [{ kind: 'lineBreak' }], name);
  }
  // A zero-size glyph inside a real word does not shrink or drop the word.
  const mixed = fakeStructuredText([[['a', [0, 0, 5, 10]], ['\u200b', [5, 5, 5, 5]], ['b', [5, 0, 10, 10]]]]);
  assert.equal(words(layoutTextLayer(mixed, 1, [0, 0, 50, 50]))[0].width, 10);
});

test('runs of whitespace close a word once and leave no empty spans', () => {
  const line = glyphs('a  \tb', 0, 0);
  const items = layoutTextLayer(fakeStructuredText([line]), 1, [0, 0, 50, 50]);
  assert.deepEqual(words(items).map((w) => w.text), ['a ', 'b']);
});

test('a walk without a final line end keeps its last word', () => {
  const page = { walk: (w) => glyphs('tail', 0, 0).forEach(([c, [x0, y0, x1, y1]]) => w.onChar(c, null, null, 10, [x0, y0, x1, y0, x0, y1, x1, y1])) };
  assert.deepEqual(words(layoutTextLayer(page, 1, [0, 0, 50, 50])).map((w) => w.text), ['tail']);
});

test('quadBox bounds a rotated quad', () => {
  assert.deepEqual(quadBox([5, 0, 10, 5, 0, 5, 5, 10]), [0, 0, 10, 10]);
});

test('a page drawn by the engine gives one span per word where the text was written', () => {
  const doc = openGeneratedPdf(1);
  try {
    const page = doc.loadPage(0);
    const text = page.toStructuredText('preserve-spans');
    try {
      const scale = 1.5;
      const items = layoutTextLayer(text, scale, page.getBounds());
      assert.deepEqual(words(items).map((w) => w.text), ['Page ', '1 ', 'text']);
      const [first] = words(items);
      // The line was drawn at x = 20 with a 12-point font, 100 points below the top of a 400-point page.
      assert.ok(Math.abs(first.left - 20 * scale) < 1, `left ${first.left}`);
      assert.ok(first.top > 85 * scale && first.top < 100 * scale, `top ${first.top}`);
      assert.ok(first.height > 8 * scale && first.height < 20 * scale, `height ${first.height}`);
      assert.equal(items.at(-1).kind, 'lineBreak');
    } finally {
      text.destroy();
      page.destroy();
    }
  } finally {
    doc.destroy();
  }
});
