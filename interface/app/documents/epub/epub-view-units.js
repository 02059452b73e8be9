// A section is shown in a frame as tall as its content, so the frame's viewport is no measure of
// the page: a book's `100vh` (a cover's wrapper, a title page's spacer) would measure the content it
// sizes, and collapse to nothing. Every viewport height in a section's styles is made a share of
// the reading area's height instead, which the section's root carries (see epub-section-layout.js).
// Widths keep their units: the frame is as wide as the area.
import { VIEW_HEIGHT } from './epub-section-layout.js';

// What is not a value to rewrite: strings, addresses, comments, and the preludes of at-rules
// (a media query cannot read a custom property).
const SKIPPED = /("(?:\\[\s\S]|[^"\\])*"|'(?:\\[\s\S]|[^'\\])*'|url\(\s*(?:"(?:\\[\s\S]|[^"\\])*"|'(?:\\[\s\S]|[^'\\])*'|[^)]*)\s*\)|\/\*[\s\S]*?\*\/|@[a-z-]+[^{;]*)/i;
// A number with a viewport-height unit (the small, large and dynamic ones too), or vmin / vmax.
const VIEW_LENGTH = /(^|[^\w.\\-])(-?(?:\d+(?:\.\d*)?|\.\d+)(?:e[+-]?\d+)?)([sld]?vh|vmin|vmax)\b/gi;

const areaShare = (n) => `calc(${n} * var(${VIEW_HEIGHT}, 100vh) / 100)`;

function rewriteLength(_whole, lead, number, unit) {
  const lower = unit.toLowerCase();
  if (lower === 'vmin') return `${lead}min(${number}vw, ${areaShare(number)})`;
  if (lower === 'vmax') return `${lead}max(${number}vw, ${areaShare(number)})`;
  return `${lead}${areaShare(number)}`;
}

/** The style text (a stylesheet, a style element's text or a style attribute) with its viewport heights measured on the area. */
export function withAreaViewHeights(css) {
  const text = String(css ?? '');
  if (!/v(?:h|min|max)/i.test(text)) return text;
  return text
    .split(new RegExp(SKIPPED.source, 'gi'))
    .map((part, i) => (i % 2 ? part : part.replace(VIEW_LENGTH, rewriteLength)))
    .join('');
}
