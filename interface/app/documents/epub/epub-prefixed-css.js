// Books written for EPUB 3 style their vertical text, emphasis marks, hyphenation and line breaking
// with the `-epub-` prefixed properties of its content documents, which the web view mostly
// ignores. Each such declaration gets, right after it, the standard property (and the `-webkit-`
// form where the web view still reads that one), so the book looks as written; a later declaration
// of the book's own still wins over them.

// Prefixed name → the properties it stands for, each with the value rewrite it needs.
const SAME = (value) => value;

// The early drafts' orientation names, by the one that replaced each.
const ORIENTATIONS = Object.freeze({
  'vertical-right': 'mixed',
  'sideways-right': 'sideways',
  'sideways-left': 'sideways',
  'rotate-right': 'sideways',
  'rotate-left': 'sideways',
  'rotate-normal': 'sideways',
  'use-glyph-orientation': 'mixed',
  auto: 'mixed',
});
const orientation = (value) => ORIENTATIONS[value.toLowerCase()] ?? value;

// `horizontal` combines the whole run; `horizontal N` (and `digits N`) runs of up to N digits.
function combineUpright(value) {
  const words = value.toLowerCase().split(/\s+/).filter(Boolean);
  if (words[0] === 'none') return 'none';
  if (words[0] === 'all' || (words[0] === 'horizontal' && words.length === 1)) return 'all';
  const digits = words.find((word) => /^\d+$/.test(word));
  if (words[0] === 'digits' || words[0] === 'horizontal') return digits ? `digits ${digits}` : 'digits';
  return value;
}
const webkitCombine = (value) => (combineUpright(value) === 'none' ? 'none' : 'horizontal');

// The old `alphabetic` is the standard `auto`.
const underline = (value) => (value.trim().toLowerCase() === 'alphabetic' ? 'auto' : value);

export const PREFIXED_PROPERTIES = Object.freeze({
  'writing-mode': [['writing-mode', SAME], ['-webkit-writing-mode', SAME]],
  'text-orientation': [['text-orientation', orientation], ['-webkit-text-orientation', orientation]],
  'text-combine': [['text-combine-upright', combineUpright], ['-webkit-text-combine', webkitCombine]],
  'text-combine-horizontal': [['text-combine-upright', combineUpright], ['-webkit-text-combine', webkitCombine]],
  'text-combine-upright': [['text-combine-upright', combineUpright], ['-webkit-text-combine', webkitCombine]],
  'text-emphasis': [['text-emphasis', SAME], ['-webkit-text-emphasis', SAME]],
  'text-emphasis-style': [['text-emphasis-style', SAME], ['-webkit-text-emphasis-style', SAME]],
  'text-emphasis-color': [['text-emphasis-color', SAME], ['-webkit-text-emphasis-color', SAME]],
  'text-emphasis-position': [['text-emphasis-position', SAME], ['-webkit-text-emphasis-position', SAME]],
  hyphens: [['hyphens', SAME], ['-webkit-hyphens', SAME]],
  'line-break': [['line-break', SAME], ['-webkit-line-break', SAME]],
  'word-break': [['word-break', SAME]],
  'text-align-last': [['text-align-last', SAME]],
  'text-underline-position': [['text-underline-position', underline]],
  'text-transform': [['text-transform', (value) => fullWidth(value)]],
});

// `-epub-fullwidth` is a text-transform value of EPUB 3: the standard `full-width`.
function fullWidth(value) {
  return value.replace(/-epub-fullwidth\b/gi, 'full-width');
}

// One declaration: a property name, its value up to `;`, `}` or the end, and its priority.
const DECLARATION = /(^|[{;\s])(-epub-[a-z-]+|text-transform)(\s*:\s*)([^;{}!]*?)(\s*!\s*important)?(\s*)(?=;|}|$)/gi;

/**
 * The style text (a stylesheet, a style element's text or a style attribute) with every `-epub-`
 * declaration followed by its standard forms.
 */
export function withStandardProperties(css) {
  const text = String(css ?? '');
  if (!/-epub-/i.test(text)) return text;
  return text.replace(DECLARATION, (whole, lead, name, colon, rawValue, important = '', trailing = '') => {
    const lower = name.toLowerCase();
    const value = rawValue.trim();
    const declaration = `${lead}${name}${colon}${value}${important}`;
    if (lower === 'text-transform') {
      return /-epub-fullwidth/i.test(value) ? `${lead}${name}${colon}${fullWidth(value)}${important}${trailing}` : whole;
    }
    const targets = PREFIXED_PROPERTIES[lower.slice('-epub-'.length)];
    if (!targets || !value) return whole;
    const priority = important ? ' !important' : '';
    const added = targets.map(([standard, convert]) => `; ${standard}: ${convert(value)}${priority}`).join('');
    return `${declaration}${added}${trailing}`;
  });
}
