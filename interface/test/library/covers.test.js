import { test } from 'node:test';
import assert from 'node:assert/strict';
import { generateColorCover, hashCode, paletteFor, COVER_PALETTES, cropToDataUrl, wrapTitle } from '../../app/library/covers.js';

// A canvas that records every drawing call with the state in effect; text is 8 px per character.
function recordingCanvas(log) {
  const ctx = {
    fillStyle: '',
    font: '',
    globalAlpha: 1,
    textAlign: 'start',
    fillRect: (...args) => log.push({ op: 'fillRect', args, fillStyle: ctx.fillStyle, alpha: ctx.globalAlpha }),
    fillText: (text, x, y) => log.push({ op: 'fillText', text, x, y, font: ctx.font, fillStyle: ctx.fillStyle, alpha: ctx.globalAlpha }),
    measureText: (text) => ({ width: text.length * 8 }),
    drawImage: (...args) => log.push({ op: 'drawImage', args }),
  };
  return (width, height) => ({ width, height, getContext: () => ctx, toDataURL: (type, q) => `data:${type};q=${q};${width}x${height}` });
}

test('hashCode is the 31-based hash, never negative', () => {
  assert.equal(hashCode(''), 0);
  assert.equal(hashCode('a'), 97);
  assert.equal(hashCode('ab'), 97 * 31 + 98);
  assert.ok(hashCode('a fairly long library id that wraps around 32 bits') >= 0);
  assert.equal(paletteFor({}), COVER_PALETTES[0], 'neither id nor name gives palette 0');
  assert.equal(paletteFor({ id: 'a' }), COVER_PALETTES[97 % 12]);
});

test('title baselines follow the line count; at most seven lines are drawn', () => {
  const cases = [
    ['ONE', [84]],
    ['AAAAAAAAAAAAAAAAAAAA BBBB', [68, 88]],
    ['AAAAAAAAAAAAAAAAAAAA BBBBBBBBBBBBBBBBBBBB CCCC', [52, 72, 92]],
    [Array.from({ length: 8 }, () => 'WWWWWWWWWWWWWWWWWW').join(' '), [40, 60, 80, 100, 120, 140, 160]],
  ];
  for (const [title, baselines] of cases) {
    const log = [];
    const url = generateColorCover({ id: 'x', title, fileType: 'pdf' }, recordingCanvas(log));
    assert.equal(url, 'data:image/jpeg;q=0.88;200x280');
    const titleLines = log.filter((e) => e.op === 'fillText' && e.font.startsWith('bold 13px'));
    assert.deepEqual(titleLines.map((e) => e.y), baselines, title);
    assert.ok(titleLines.every((e) => e.x === 18 && e.alpha === 0.95));
  }
});

test('the cover layout: background, texture, stripe, band and type line', () => {
  const log = [];
  generateColorCover({ name: 'my_great-book.epub', fileType: 'epub' }, recordingCanvas(log));
  const palette = paletteFor({ name: 'my_great-book.epub' });
  const rects = log.filter((e) => e.op === 'fillRect');
  assert.deepEqual(rects[0], { op: 'fillRect', args: [0, 0, 200, 280], fillStyle: palette.bg, alpha: 1 });
  const texture = rects.filter((e) => e.args[3] === 1);
  assert.equal(texture.length, 35);
  assert.deepEqual([texture[0].args[1], texture.at(-1).args[1]], [0, 272]);
  assert.ok(rects.some((e) => e.args.join() === '0,0,5,280' && e.fillStyle === palette.accent));
  assert.ok(rects.some((e) => e.args.join() === '0,240,200,40' && e.alpha === 0.3));
  const texts = log.filter((e) => e.op === 'fillText');
  assert.equal(texts[0].text, 'MY GREAT BOOK', 'the cleaned file name stands in for a missing title');
  assert.deepEqual(texts.at(-1), { op: 'fillText', text: 'EPUB', x: 18, y: 258, font: '11px "IBM Plex Sans", sans-serif', fillStyle: palette.accent, alpha: 0.7 });
});

test('wrapTitle keeps an over-wide word whole on its own line', () => {
  const measure = (t) => t.length * 8;
  assert.deepEqual(wrapTitle('A VERYVERYVERYVERYLONGWORD B', measure), ['A', 'VERYVERYVERYVERYLONGWORD', 'B']);
});

test('cropToDataUrl scales to fill and centres; an undecodable image comes back unchanged', async () => {
  const log = [];
  const createCanvas = recordingCanvas(log);
  const landscape = await cropToDataUrl('data:x', 200, 280, { loadImage: async () => ({ naturalWidth: 400, naturalHeight: 200 }), createCanvas });
  assert.equal(landscape, 'data:image/jpeg;q=0.82;200x280');
  const [, dx, dy, dw, dh] = log[0].args;
  assert.deepEqual([dx, dy, dw, dh], [-180, 0, 560, 280], 'the middle of a landscape page, sides cut equally');
  const kept = await cropToDataUrl('data:bad', 200, 280, { loadImage: async () => { throw new Error('no'); }, createCanvas });
  assert.equal(kept, 'data:bad');
});

test('a generated cover is drawn on a canvas in memory, not an accelerated one', () => {
  const asked = [];
  const canvas = recordingCanvas([]);
  const url = generateColorCover({ id: 'x', title: 'T' }, (w, h) => {
    const made = canvas(w, h);
    const getContext = made.getContext;
    return { ...made, getContext: (kind, options) => (asked.push({ kind, options }), getContext()) };
  });
  assert.equal(url, 'data:image/jpeg;q=0.88;200x280');
  assert.deepEqual(asked, [{ kind: '2d', options: { willReadFrequently: true } }]);
});

test('a canvas drawn on before gives the same cover as a fresh one', () => {
  const fresh = [];
  generateColorCover({ id: 'b', title: 'Second book', fileType: 'txt' }, recordingCanvas(fresh));
  const reused = [];
  const make = recordingCanvas(reused);
  const canvas = make(200, 280);
  generateColorCover({ id: 'a', title: 'A first book with a longer title', fileType: 'pdf' }, () => canvas);
  // As a drawing cut short would leave it.
  Object.assign(canvas.getContext('2d'), { globalAlpha: 0.3, font: '9px serif', fillStyle: '#000' });
  reused.length = 0;
  generateColorCover({ id: 'b', title: 'Second book', fileType: 'txt' }, () => canvas);
  assert.deepEqual(reused, fresh);
});
