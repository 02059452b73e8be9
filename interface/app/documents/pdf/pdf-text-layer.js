// Geometry of the transparent text layer laid over a rendered PDF page: one box per line of the
// engine's structured text, so that selection rectangles and painted marks lie over the glyphs.
// The structured text is read in its JSON form, one call for the whole page: walking it asks the
// engine for every character separately (several calls across the WebAssembly boundary and an
// engine font object each), which cost more than drawing the page. The DOM glue turns the items
// into spans, stretched to their line's width, and text nodes.

// Coordinates in the engine's JSON are whole numbers; asking for them at this many times the
// drawing scale keeps a quarter of a pixel.
export const JSON_PRECISION = 4;

// The engine names a line's font kind; anything else falls back to the sans-serif face.
const FONT_FAMILIES = new Set(['serif', 'sans-serif', 'monospace']);

/**
 * A line's text as the layer holds it: leading whitespace dropped, every whitespace run one space
 * (a trailing run stays as one space, marking the word boundary before the next line).
 */
export function layerLineText(text) {
  return String(text ?? '').replace(/^\s+/u, '').replace(/\s+/gu, ' ');
}

/**
 * The layer items of one page from its structured text's JSON (parsed), printed at `jsonScale`
 * times page points, for a page drawn at `scale` whose bounds start at (bounds[0], bounds[1]) —
 * not always zero, so positions are taken relative to that origin. Items, in order:
 *   { kind: 'line', text, left, top, width, height, fontSize, fontFamily, vertical }  (CSS pixels;
 *     `vertical` for a line of vertical writing, whose font size is its width)
 *   { kind: 'lineBreak' }  (one space between lines, so the marking library sees a boundary)
 */
export function layoutTextLayer(pageJson, scale, bounds, jsonScale = scale * JSON_PRECISION) {
  const toCss = scale / jsonScale;
  const originX = (bounds?.[0] ?? 0) * scale;
  const originY = (bounds?.[1] ?? 0) * scale;
  const items = [];
  for (const block of pageJson?.blocks ?? []) {
    if (block?.type !== 'text' || !Array.isArray(block.lines)) continue;
    for (const line of block.lines) {
      const text = layerLineText(line?.text);
      const box = line?.bbox ?? {};
      const width = (Number(box.w) || 0) * toCss;
      const height = (Number(box.h) || 0) * toCss;
      // Lines without extent (invisible text, collapsed glyphs) would give a box nobody can
      // select; leave them out rather than add a dead span.
      if (text.trim() && width > 0 && height > 0) {
        const family = line.font?.family;
        const vertical = line.wmode === 1;
        items.push({
          kind: 'line',
          text,
          left: (Number(box.x) || 0) * toCss - originX,
          top: (Number(box.y) || 0) * toCss - originY,
          width,
          height,
          // Whole pixel sizes: a handful of font sizes serve every page, each measured once.
          fontSize: Math.max(1, Math.round(vertical ? width : height)),
          fontFamily: FONT_FAMILIES.has(family) ? family : 'sans-serif',
          vertical,
        });
      }
      items.push({ kind: 'lineBreak' });
    }
  }
  return items;
}

// Past this many fonts (kind and size) the measured advances are forgotten and measured again.
const MAX_MEASURED_FONTS = 64;

/**
 * Width of text in the layer's fonts, summed from each character's advance, measured once per
 * font (`measureChar(char, font)`, font as in CSS: "13px serif"). The layer lays its text out
 * without kerning or ligatures, so a line's width is exactly that sum, and measuring a page costs
 * a few new characters instead of a measurement per line.
 */
export function createTextWidths(measureChar) {
  const fonts = new Map();
  return function textWidth(text, fontSize, fontFamily) {
    const font = `${fontSize}px ${fontFamily}`;
    let advances = fonts.get(font);
    if (!advances) {
      if (fonts.size >= MAX_MEASURED_FONTS) fonts.clear();
      advances = new Map();
      fonts.set(font, advances);
    }
    let width = 0;
    for (const char of text) {
      let advance = advances.get(char);
      if (advance === undefined) {
        advance = Number(measureChar(char, font)) || 0;
        advances.set(char, advance);
      }
      width += advance;
    }
    return width;
  };
}

/**
 * The stretch along the line that makes `naturalLength` (the line's text in the layer's font)
 * cover the line's box: its width, or its height for vertical writing; 1 when the text has no
 * measurable length.
 */
export function lineStretch(item, naturalLength) {
  const boxLength = item.vertical ? item.height : item.width;
  return naturalLength > 0 && Number.isFinite(naturalLength) ? boxLength / naturalLength : 1;
}
