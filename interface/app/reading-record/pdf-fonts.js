// Fonts for the PDFs the interface writes with jsPDF (prints, reports, exports). jsPDF's built-in
// faces (Times, Helvetica, Courier) encode text in one byte per character, WinAnsi (windows-1252):
// a single character outside that set makes jsPDF encode the whole string differently, and the line
// comes out as garbage. So a document whose texts all fit WinAnsi keeps the built-in face, and one
// that does not embeds DejaVu Serif (bundled with the interface, fetched only then), which covers
// Greek, Cyrillic, arrows and most symbols. A character no font here covers becomes "?" on its own.
//
//   const fonts = await pdfTextFonts(doc, [title, body]);
//   doc.setFont(fonts.family, 'bold');
//   doc.text(fonts.clean(title, 'bold'), x, y);

export const EMBEDDED_SERIF_FAMILY = 'DejaVuSerif';
/** Where the build puts the bundled font files among the interface's assets. */
export const EMBEDDED_SERIF_FILES = Object.freeze({
  normal: '/fonts/DejaVuSerif.ttf',
  bold: '/fonts/DejaVuSerif-Bold.ttf',
});
export const UNCOVERED_CHARACTER = '?';

// The 27 characters windows-1252 puts at 0x80–0x9F; the rest of the set is 0x00–0x7F and 0xA0–0xFF.
const WINANSI_UPPER = '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ';
// Invisible format characters (a byte-order mark, zero-width joiners) are dropped when drawn, so
// they never decide the font.
const OUTSIDE_WINANSI = new RegExp(`[^\\u0000-\\u007F\\u00A0-\\u00FF${WINANSI_UPPER}\\p{Cf}]`, 'u');

/** Whether every visible character of `text` has a place in WinAnsi, so a built-in face can draw it. */
export function fitsWinAnsi(text) {
  return !OUTSIDE_WINANSI.test(String(text ?? ''));
}

/** Whether a set of texts can all be drawn with a built-in face. */
export function allFitWinAnsi(texts) {
  return [].concat(texts).every((text) => fitsWinAnsi(text));
}

/** For built-in faces: every character outside WinAnsi becomes "?". */
const WINANSI_UPPER_CODES = new Set(Array.from(WINANSI_UPPER, (char) => char.codePointAt(0)));
const inWinAnsi = (code) => code < 0x80 || (code >= 0xa0 && code <= 0xff) || WINANSI_UPPER_CODES.has(code);

export function toWinAnsi(text) {
  return fitsWinAnsi(text) && !/\p{Cf}/u.test(text) ? String(text ?? '') : replaceUncovered(text, inWinAnsi);
}

const FORMAT_CHARACTER = /\p{Cf}/u;
const WHITE_SPACE = /\s/u;

/**
 * `text` with each character that `covers(codePoint)` denies replaced: white space by a plain
 * space, invisible format characters (soft hyphen, zero-width joiners, byte-order mark) dropped,
 * anything else by "?" — one character for one, so the rest of the line stays as it was.
 */
export function replaceUncovered(text, covers) {
  const source = String(text ?? '');
  let out = '';
  for (const char of source) {
    const code = char.codePointAt(0);
    if (covers(code)) out += char;
    else if (WHITE_SPACE.test(char)) out += ' ';
    else if (!FORMAT_CHARACTER.test(char)) out += UNCOVERED_CHARACTER;
  }
  return out;
}

/** The character coverage of the font jsPDF has set on `doc`: codePoint → boolean. */
export function currentFontCoverage(doc) {
  const codeMap = doc.getFont()?.metadata?.cmap?.unicode?.codeMap;
  if (!codeMap) return () => false;
  // The space has a glyph in every text font; glyph 0 is the font's "missing" box.
  return (code) => code === 0x20 || Boolean(codeMap[code]);
}

function bytesToBinaryString(bytes) {
  const chunks = [];
  const step = 0x8000;
  for (let at = 0; at < bytes.length; at += step) {
    chunks.push(String.fromCharCode.apply(null, bytes.subarray(at, at + step)));
  }
  return chunks.join('');
}

let embeddedSerifLoad = null;

/**
 * The bundled serif's two faces as binary strings, as jsPDF's file system wants them. Fetched once
 * per page and kept; a failed fetch is not kept, so the next document tries again.
 */
export function loadEmbeddedSerif(fetchFile = (path) => globalThis.fetch(path)) {
  if (!embeddedSerifLoad) {
    embeddedSerifLoad = Promise.all(
      Object.entries(EMBEDDED_SERIF_FILES).map(async ([style, path]) => {
        const response = await fetchFile(path);
        if (!response.ok) throw new Error(`the font ${path} could not be loaded (${response.status})`);
        return [style, bytesToBinaryString(new Uint8Array(await response.arrayBuffer()))];
      }),
    ).then(Object.fromEntries);
    embeddedSerifLoad.catch(() => {
      embeddedSerifLoad = null;
    });
  }
  return embeddedSerifLoad;
}

/** Registers the bundled serif's faces with one jsPDF document. */
export function installEmbeddedSerif(doc, faces) {
  for (const [style, data] of Object.entries(faces)) {
    const fileName = `${EMBEDDED_SERIF_FAMILY}-${style}.ttf`;
    doc.addFileToVFS(fileName, data);
    doc.addFont(fileName, EMBEDDED_SERIF_FAMILY, style, 'Identity-H');
  }
}

/**
 * Picks the fonts for one document whose texts are `texts`: the built-in `builtInFamily` when all of
 * them fit WinAnsi, else the embedded serif. Returns { family, embedded, clean(text, style) }, where
 * `clean` makes a text safe to draw in the chosen face (call it before measuring or wrapping). The
 * document's current font is left as it was.
 */
export async function pdfTextFonts(doc, texts, { builtInFamily = 'times', loadFonts = loadEmbeddedSerif } = {}) {
  if (allFitWinAnsi(texts)) {
    return { family: builtInFamily, embedded: false, clean: (text) => toWinAnsi(text) };
  }
  const faces = await loadFonts();
  installEmbeddedSerif(doc, faces);
  const previous = doc.getFont();
  const coverage = {};
  for (const style of Object.keys(faces)) {
    doc.setFont(EMBEDDED_SERIF_FAMILY, style);
    coverage[style] = currentFontCoverage(doc);
  }
  doc.setFont(previous.fontName, previous.fontStyle);
  return {
    family: EMBEDDED_SERIF_FAMILY,
    embedded: true,
    clean: (text, style = 'normal') => replaceUncovered(text, coverage[style] ?? coverage.normal),
  };
}
