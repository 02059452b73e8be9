// Geometry of the transparent text layer laid over a rendered PDF page: one box per word, the
// union of its glyph quads, so that selection rectangles and painted marks hug the glyphs.
// The engine's structured text is read through its `walk` interface; the DOM glue turns the
// resulting items into spans and text nodes.

const WHITESPACE = /^\s+$/u;

/** The axis-aligned box [x0, y0, x1, y1] around the four corners of a quad. */
export function quadBox(quad) {
  const xs = [quad[0], quad[2], quad[4], quad[6]];
  const ys = [quad[1], quad[3], quad[5], quad[7]];
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)];
}

/**
 * A structured-text walker that collects the layer's items for a page drawn at `scale`, whose
 * bounds start at (bounds[0], bounds[1]) — not always zero, so positions are taken relative to
 * that origin. Items, in order:
 *   { kind: 'word', text, left, top, width, height, fontSize }  (CSS pixels)
 *   { kind: 'lineBreak' }  (one space between lines, so the marking library sees a boundary)
 */
export function createTextLayerCollector(scale, bounds) {
  const originX = bounds?.[0] ?? 0;
  const originY = bounds?.[1] ?? 0;
  const items = [];
  let text = '';
  let box = null;

  function closeWord(trailingSpace) {
    if (text && box) {
      const width = (box[2] - box[0]) * scale;
      const height = (box[3] - box[1]) * scale;
      // Glyphs without extent (some fonts report them for ligature parts or invisible text)
      // would give a box nobody can select; leave the word out rather than add a dead span.
      if (width > 0 && height > 0) {
        items.push({
          kind: 'word',
          text: trailingSpace ? `${text} ` : text,
          left: (box[0] - originX) * scale,
          top: (box[1] - originY) * scale,
          width,
          height,
          fontSize: height,
        });
      }
    }
    text = '';
    box = null;
  }

  const walker = {
    onChar(c, _origin, _font, _size, quad) {
      if (WHITESPACE.test(c)) {
        closeWord(true);
        return;
      }
      const [x0, y0, x1, y1] = quadBox(quad);
      box = box
        ? [Math.min(box[0], x0), Math.min(box[1], y0), Math.max(box[2], x1), Math.max(box[3], y1)]
        : [x0, y0, x1, y1];
      text += c;
    },
    endLine() {
      closeWord(false);
      items.push({ kind: 'lineBreak' });
    },
  };

  // A walk that ends without a final line end must not lose the last word.
  const finish = () => closeWord(false);

  return { walker, items, finish };
}

/**
 * The layer items of one page from its structured text (anything with `walk(walker)`); the
 * structured text itself is owned and freed by the caller.
 */
export function layoutTextLayer(structuredText, scale, bounds) {
  const { walker, items, finish } = createTextLayerCollector(scale, bounds);
  structuredText.walk(walker);
  finish();
  return items;
}
