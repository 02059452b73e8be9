// What each typography setting can hold. Stored values and values from a backup reach style text
// (the text pages, the HTML frame, the EPUB section stylesheet), so anything else is refused where
// it comes in: a font family from the four choices, a number within its control's range.

export const FONT_FAMILIES = Object.freeze(['Lora', 'Georgia', 'IBM Plex Sans', 'monospace']);

// The sliders' ranges; the font size also reaches 11 to 28 through the zoom of text documents.
export const TYPOGRAPHY_RANGES = Object.freeze({
  fontSize: Object.freeze([11, 28]),
  lineHeight: Object.freeze([1.3, 2.2]),
  maxWidth: Object.freeze([480, 900]),
});

const DECIMAL = /^\s*[+-]?(?:\d+(?:\.\d*)?|\.\d+)\s*$/;

export function isFontFamily(value) {
  return typeof value === 'string' && FONT_FAMILIES.includes(value);
}

/** The number `value` (a number or its decimal text) when it lies in the range of `field`; else null. */
export function typographyNumber(field, value) {
  const range = TYPOGRAPHY_RANGES[field];
  if (!range) return null;
  if (typeof value === 'string' && !DECIMAL.test(value)) return null;
  if (typeof value !== 'string' && typeof value !== 'number') return null;
  const n = Number(value);
  return Number.isFinite(n) && n >= range[0] && n <= range[1] ? n : null;
}
