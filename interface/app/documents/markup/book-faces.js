// The faces a markup book's text needs, asked for before its runs are placed. Each bundled face is
// one file per range of characters, fetched only when placed text first needs it, and every face
// that arrives makes the engine restyle and lay out the whole book placed so far: loaded while the
// book is converted or sanitised, they cost the open nothing.

// The reading family's weights and styles the book's markup uses (body, bold and headings, italics),
// and the code face for code blocks.
const READING_FACES = ['400', '500', '600', 'italic 400', 'italic 500'];
const CODE_FAMILY = '"IBM Plex Mono"';
const CODE_FACES = ['400', '500'];
// Past this the faces of the text's characters are already asked for many times over.
const MOST_CHARACTERS = 4096;
// A face that never answers does not hold the book back for longer than this.
const MOST_WAIT_MS = 3000;

/** Each character of `text` once (the first MOST_CHARACTERS different ones), as one string. */
export function distinctCharacters(text) {
  const seen = new Uint8Array(0x10000);
  const found = [];
  for (let at = 0; at < text.length && found.length < MOST_CHARACTERS; at += 1) {
    const code = text.charCodeAt(at);
    if (code >= 0xd800 && code <= 0xdbff && at + 1 < text.length) {
      found.push(text.slice(at, at + 2)); // a character outside the first plane, rare enough to keep each
      at += 1;
    } else if (!seen[code]) {
      seen[code] = 1;
      found.push(text[at]);
    }
  }
  return found.join('');
}

/**
 * Asks `fonts` (the document's font set) for the faces of `family` and the code face that the
 * characters of `text` need; answers once they are loaded, failed, or MOST_WAIT_MS went by.
 */
export function loadBookFaces(text, { family = '"Lora"', fonts = globalThis.document?.fonts, wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms)) } = {}) {
  if (typeof fonts?.load !== 'function') return Promise.resolve();
  const characters = distinctCharacters(String(text ?? ''));
  if (!characters.trim()) return Promise.resolve();
  const faces = [...READING_FACES.map((face) => `${face} 16px ${family}`), ...CODE_FACES.map((face) => `${face} 16px ${CODE_FAMILY}`)];
  const loads = faces.map((font) => {
    try {
      return Promise.resolve(fonts.load(font, characters)).catch(() => undefined);
    } catch {
      return undefined; // a family the font set cannot parse is shown with what the engine has
    }
  });
  return Promise.race([Promise.all(loads), wait(MOST_WAIT_MS)]).then(() => undefined);
}
