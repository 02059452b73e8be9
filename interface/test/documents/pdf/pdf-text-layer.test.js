import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import * as mupdf from 'mupdf';
import { JSON_PRECISION, createTextWidths, layerLineText, layoutTextLayer, lineStretch } from '../../../app/documents/pdf/pdf-text-layer.js';
import { openGeneratedPdf } from '../support/generated-pdf.js';

const NOVEL = new URL('../../../../../shared/fixtures/pdf/pride-and-prejudice-pg1342.pdf', import.meta.url).pathname;

// A page in the engine's JSON form: lines of [text, x, y, w, h] in points times `jsonScale`.
const pageJson = (lines, { family = 'serif', jsonScale = 1 } = {}) => ({
  blocks: [
    { type: 'image', bbox: { x: 0, y: 0, w: 10, h: 10 } },
    {
      type: 'text',
      lines: lines.map(([text, x, y, w, h]) => ({
        wmode: 0,
        bbox: { x: x * jsonScale, y: y * jsonScale, w: w * jsonScale, h: h * jsonScale },
        font: { family, size: 12 },
        text,
      })),
    },
  ],
});

const lines = (items) => items.filter((i) => i.kind === 'line');
const layerText = (items) => items.map((i) => (i.kind === 'lineBreak' ? ' ' : i.text)).join('');

test('lines are boxed, scaled from the JSON scale and placed relative to a page origin not at zero', () => {
  const json = pageJson([['Hi there', 110, 220, 40, 10], ['end', 110, 240, 15, 10]], { jsonScale: 8 });
  assert.deepEqual(layoutTextLayer(json, 2, [100, 200, 400, 600], 8), [
    { kind: 'line', text: 'Hi there', left: 20, top: 40, width: 80, height: 20, fontSize: 20, fontFamily: 'serif', vertical: false },
    { kind: 'lineBreak' },
    { kind: 'line', text: 'end', left: 20, top: 80, width: 30, height: 20, fontSize: 20, fontFamily: 'serif', vertical: false },
    { kind: 'lineBreak' },
  ]);
  // By default the JSON is read at the drawing scale times the precision.
  const fine = pageJson([['x', 10, 20, 5, 10]], { jsonScale: 1.5 * JSON_PRECISION });
  assert.deepEqual(lines(layoutTextLayer(fine, 1.5, [0, 0, 50, 50])).map((l) => [l.left, l.top, l.width]), [[15, 30, 7.5]]);
});

test('whitespace: leading runs go, inner and trailing runs become one space', () => {
  const cases = [
    ['a  \tb', 'a b'],
    ['  lead', 'lead'],
    ['tail \u00a0 ', 'tail '],
    ['one', 'one'],
  ];
  for (const [raw, expected] of cases) assert.equal(layerLineText(raw), expected, JSON.stringify(raw));
});

test('lines without text or extent are left out, their line break kept', () => {
  const cases = [
    ['zero width', ['x', 10, 10, 0, 10]],
    ['zero height', ['x', 10, 10, 5, 0]],
    ['only whitespace', ['  ', 10, 10, 5, 10]],
  ];
  for (const [name, line] of cases) {
    assert.deepEqual(layoutTextLayer(pageJson([line]), 1, [0, 0, 50, 50], 1), [{ kind: 'lineBreak' }], name);
  }
});

test("a line's font kind is kept when the engine names a generic family, sans-serif otherwise", () => {
  const familyOf = (family) => lines(layoutTextLayer(pageJson([['w', 0, 0, 5, 10]], { family }), 1, [0, 0, 9, 9], 1))[0].fontFamily;
  assert.deepEqual(['serif', 'monospace', 'sans-serif', 'fantasy; color:red', null].map(familyOf), [
    'serif', 'monospace', 'sans-serif', 'sans-serif', 'sans-serif',
  ]);
});

test('the font size is the line height in whole pixels, at least one', () => {
  const sizeOf = (h) => lines(layoutTextLayer(pageJson([['w', 0, 0, 5, h]]), 1, [0, 0, 9, 9], 1))[0].fontSize;
  assert.deepEqual([13.4, 13.6, 0.3].map(sizeOf), [13, 14, 1]);
});

test('text widths sum measured advances, each character measured once per font', () => {
  const asked = [];
  const width = createTextWidths((char, font) => (asked.push(`${font}:${char}`), char === 'w' ? 2 : 1));
  assert.equal(width('wow', 10, 'serif'), 5);
  assert.equal(width('ow', 10, 'serif'), 3);
  assert.equal(width('w', 12, 'serif'), 2);
  // A character outside the basic plane is one character, measured whole.
  assert.equal(width('a\u{1d400}', 10, 'serif'), 2);
  assert.deepEqual(asked, ['10px serif:w', '10px serif:o', '12px serif:w', '10px serif:a', '10px serif:\u{1d400}']);
});

test('a line is stretched by the ratio of its box to its measured length, not by nothing', () => {
  const cases = [
    ['across', { width: 110, height: 12 }, 100, 1.1],
    ['vertical writing, along its height', { width: 12, height: 150, vertical: true }, 100, 1.5],
    ['nothing measured', { width: 50, height: 12 }, 0, 1],
    ['no measure', { width: 50, height: 12 }, Number.NaN, 1],
  ];
  for (const [name, item, natural, expected] of cases) assert.equal(lineStretch(item, natural), expected, name);
});

test('a line of vertical writing takes its font size from its width', () => {
  const json = pageJson([['縦書き', 100, 10, 12.4, 40]]);
  json.blocks[1].lines[0].wmode = 1;
  const [line] = lines(layoutTextLayer(json, 1, [0, 0, 200, 200], 1));
  assert.deepEqual([line.vertical, line.fontSize, line.height], [true, 12, 40]);
  assert.equal(lines(layoutTextLayer(pageJson([['across', 0, 0, 30, 10]]), 1, [0, 0, 50, 50], 1))[0].vertical, false);
});

// The text the layer held when it was built from the engine's characters one by one: a space
// after every word that whitespace ended, and one between lines.
function textFromCharacters(structured) {
  let text = '';
  let word = '';
  structured.walk({
    onChar(c, _origin, _font, _size, quad) {
      if (/^\s+$/u.test(c)) {
        if (word) text += `${word} `;
        word = '';
      } else if (quad[2] - quad[0] || quad[3] - quad[1]) {
        word += c;
      }
    },
    endLine() {
      text += `${word} `;
      word = '';
    },
  });
  return text;
}

test('an engine page gives one line where the text was written, the same text as its characters', () => {
  const docs = [[openGeneratedPdf(2), [0, 1]]];
  if (existsSync(NOVEL)) docs.push([mupdf.Document.openDocument(readFileSync(NOVEL), 'application/pdf'), [0, 49, 116, 233]]);
  for (const [doc, pages] of docs) {
    try {
      for (const index of pages) {
        const page = doc.loadPage(index);
        const drawing = page.toDisplayList(true);
        const structured = drawing.toStructuredText('preserve-spans');
        try {
          const scale = 1.5;
          const items = layoutTextLayer(JSON.parse(structured.asJSON(scale * JSON_PRECISION)), scale, page.getBounds());
          assert.equal(layerText(items), textFromCharacters(structured), `page ${index + 1}`);
          if (doc.countPages() === 2) {
            const [line] = lines(items);
            assert.equal(line.text, `Page ${index + 1} text`);
            // Drawn at x = 20 with a 12-point font, 100 points below the top of a 400-point page.
            assert.ok(Math.abs(line.left - 20 * scale) < 1, `left ${line.left}`);
            assert.ok(line.top > 85 * scale && line.top < 100 * scale, `top ${line.top}`);
            assert.ok(line.height > 8 * scale && line.height < 20 * scale, `height ${line.height}`);
            assert.ok(line.width > 50 * scale && line.width < 90 * scale, `width ${line.width}`);
          }
        } finally {
          structured.destroy();
          drawing.destroy();
          page.destroy();
        }
      }
    } finally {
      doc.destroy();
    }
  }
});
