import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import * as mupdf from 'mupdf';
import { drawPagePixels, rehearsePageDraw, spanStyle } from '../../../app/documents/pdf/pdf-render.js';
import { openGeneratedPdf } from '../support/generated-pdf.js';

const FIXTURES = new URL('../../../../../shared/fixtures/pdf/', import.meta.url).pathname;

// The engine's own opaque drawing (RGB on white), widened to RGBA: what the canvas used to get.
function referencePixels(page, scale) {
  const pixmap = page.toPixmap(mupdf.Matrix.scale(scale, scale), mupdf.ColorSpace.DeviceRGB, false);
  try {
    const [width, height, stride] = [pixmap.getWidth(), pixmap.getHeight(), pixmap.getStride()];
    const samples = pixmap.getPixels();
    const rgba = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) {
        rgba.set(samples.subarray(y * stride + x * 3, y * stride + x * 3 + 3), (y * width + x) * 4);
        rgba[(y * width + x) * 4 + 3] = 255;
      }
    }
    return { pixels: rgba, width, height };
  } finally {
    pixmap.destroy();
  }
}

function compare(doc, pageIndex, scale) {
  const page = doc.loadPage(pageIndex);
  const drawing = page.toDisplayList(true);
  try {
    const drawn = drawPagePixels(drawing, scale, mupdf);
    const reference = referencePixels(page, scale);
    assert.deepEqual([drawn.width, drawn.height], [reference.width, reference.height]);
    let worst = 0;
    let opaque = true;
    let inked = 0;
    for (let i = 0; i < drawn.pixels.length; i += 1) {
      worst = Math.max(worst, Math.abs(drawn.pixels[i] - reference.pixels[i]));
      if (i % 4 === 3) opaque &&= drawn.pixels[i] === 255;
      else if (drawn.pixels[i] < 128) inked += 1;
    }
    return { worst, opaque, inked, drawn };
  } finally {
    drawing.destroy();
    page.destroy();
  }
}

test('pages are drawn from their display list opaque on white, pixel for pixel as the engine draws them without alpha', () => {
  const cases = [
    ['generated page, origin at zero', () => openGeneratedPdf(1), 0, 1.5],
    ['generated page, origin away from zero', () => openGeneratedPdf(1, { mediabox: [100, 200, 400, 600] }), 0, 1.17],
    ['novel page', () => existsSync(`${FIXTURES}pride-and-prejudice-pg1342.pdf`) && mupdf.Document.openDocument(readFileSync(`${FIXTURES}pride-and-prejudice-pg1342.pdf`), 'application/pdf'), 49, 1.17],
    ['scanned page', () => existsSync(`${FIXTURES}ocrmypdf-c02-22.pdf`) && mupdf.Document.openDocument(readFileSync(`${FIXTURES}ocrmypdf-c02-22.pdf`), 'application/pdf'), 0, 0.8],
  ];
  for (const [name, open, pageIndex, scale] of cases) {
    const doc = open();
    if (!doc) continue;
    try {
      const { worst, opaque, inked, drawn } = compare(doc, pageIndex, scale);
      assert.ok(opaque, `${name}: every pixel opaque`);
      assert.ok(worst <= 1, `${name}: largest channel difference ${worst}`);
      assert.ok(inked > 0, `${name}: something is drawn`);
      // Where nothing is drawn the page is paper: white, not transparent black (a scan draws
      // its own paper).
      if (name !== 'scanned page') assert.deepEqual([...drawn.pixels.subarray(0, 4)], [255, 255, 255, 255], name);
    
      // would, so the drawing is checked for ink above.
    } finally {
      doc.destroy();
    }
  }
});

test('a text-layer line is placed by one style text and stretched along its length', () => {
  assert.equal(
    spanStyle({ left: 1.5, top: 2.004, width: 30, height: 12, fontSize: 11, fontFamily: 'serif' }, 1.08),
    'position:absolute;white-space:pre;left:1.5px;top:2px;font-size:11px;font-family:serif;transform:scaleX(1.0800)',
  );
  assert.equal(
    spanStyle({ left: 0, top: 0, width: 12, height: 90, fontSize: 12, fontFamily: 'serif', vertical: true }, 1.5),
    'position:absolute;white-space:pre;left:0px;top:0px;font-size:12px;font-family:serif;writing-mode:vertical-rl;transform:scaleY(1.5000)',
  );
});

test('pixels go into the array the caller hands out, sized for the page', () => {
  const doc = openGeneratedPdf(1);
  const page = doc.loadPage(0);
  try {
    const asked = [];
    const reused = new Uint8ClampedArray(450 * 600 * 4);
    const { pixels, width, height } = drawPagePixels(page, 1.5, mupdf, (w, h) => (asked.push([w, h]), reused));
    assert.deepEqual(asked, [[450, 600]]);
    assert.equal(pixels, reused);
    assert.deepEqual([width, height], [450, 600]);
  } finally {
    page.destroy();
    doc.destroy();
  }
});

// A document whose pages count what the unseen draw does with them: its drawing runs (pixel bands),
// its text reads, and the engine objects it frees.
function countingDoc(doc, seen) {
  return {
    loadPage(index) {
      const page = doc.loadPage(index);
      return {
        toDisplayList(annotations) {
          const drawing = page.toDisplayList(annotations);
          return {
            getBounds: () => drawing.getBounds(),
            run: (device, matrix) => ((seen.runs += 1), drawing.run(device, matrix)),
            toStructuredText: (options) => ((seen.texts += 1), drawing.toStructuredText(options)),
            destroy: () => ((seen.freed += 1), drawing.destroy()),
          };
        },
        destroy: () => ((seen.freed += 1), page.destroy()),
      };
    },
  };
}

test('the unseen draw of a page goes a piece at a time, frees what it made, and stops once it is no longer wanted', async (t) => {
  globalThis.mupdf = mupdf;
  t.after(() => delete globalThis.mupdf);
  const doc = openGeneratedPdf(2);
  try {
    const cases = [
      // [pieces allowed before it is no longer wanted, bands drawn, text read, tasks given back]
      { wantedFor: Infinity, runs: 4, texts: 1, pauses: 6 },
      { wantedFor: 3, runs: 2, texts: 0, pauses: 4 },
      { wantedFor: 0, runs: 0, texts: 0, pauses: 1 },
    ];
    for (const { wantedFor, runs, texts, pauses } of cases) {
      const seen = { runs: 0, texts: 0, freed: 0, pauses: 0 };
      await rehearsePageDraw(countingDoc(doc, seen), 0, 1.2, {
        stillWanted: () => seen.pauses <= wantedFor,
        pause: async () => {
          seen.pauses += 1;
        },
        bands: 4,
      });
      assert.deepEqual([seen.runs, seen.texts, seen.pauses], [runs, texts, pauses], `wanted for ${wantedFor} pieces`);
      assert.equal(seen.freed, wantedFor === 0 ? 0 : 2, 'page and drawing freed');
    }
  } finally {
    doc.destroy();
  }
});
