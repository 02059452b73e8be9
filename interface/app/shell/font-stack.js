// The font-family list for a reading-font choice: the chosen face first, then fallbacks of the same
// kind, so that a sans choice never falls back to a serif and the generic "monospace" stays a
// generic family rather than a quoted name no font carries.

const SERIF_FALLBACK = 'Georgia, serif';
const GENERIC_FAMILIES = new Set(['serif', 'sans-serif', 'monospace', 'system-ui', 'cursive', 'fantasy']);
const SANS_FAMILIES = new Set(['ibm plex sans']);

// Only the characters of a font name: a quote, a backslash or a line break would end the name and
// let the rest be read as further style rules.
function quoted(family, quote) {
  const clean = String(family).replace(/[^A-Za-z0-9 _-]/g, '').trim();
  return `${quote}${clean}${quote}`;
}

/**
 * `family` (a stored setting: "Lora", "Georgia", "IBM Plex Sans", "monospace" or another name)
 * as a CSS font-family value; `serifFallback` is the list that follows a serif face.
 */
export function readingFontStack(family, { quote = "'", serifFallback = SERIF_FALLBACK } = {}) {
  const name = String(family ?? '').trim();
  if (!name) return serifFallback;
  const key = name.toLowerCase();
  if (key === 'monospace') return `${quoted('IBM Plex Mono', quote)}, monospace`;
  if (GENERIC_FAMILIES.has(key)) return key;
  if (SANS_FAMILIES.has(key)) return `${quoted(name, quote)}, ${quoted('Noto Sans', quote)}, ${quoted('DejaVu Sans', quote)}, sans-serif`;
  return `${quoted(name, quote)}, ${serifFallback}`;
}
