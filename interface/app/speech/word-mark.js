// The spoken-word mark on text pages: one `mark` element around the first occurrence of the word
// on the shown page. PDF pages and EPUB sections get none. A failure never disturbs reading.
import { byId, speechEnv } from './context.js';
import { walkPageText } from './page-text.js';

export const WORD_MARK_ID = '_tts_hl';
export const WORD_MARK_CLASS = 'tts-word-hl';
const LENGTH_WHEN_UNKNOWN = 4;

/** Puts the marked text back in its place. */
export function ttsClearHighlight() {
  try {
    const mark = byId(WORD_MARK_ID);
    if (!mark) return;
    const parent = mark.parentNode;
    mark.replaceWith(...Array.from(mark.childNodes));
    parent?.normalize?.();
  } catch {
    // the page was redrawn meanwhile
  }
}

/** The first text node of the page that holds `word`, or null. */
function firstNodeWith(viewer, word) {
  let found = null;
  try {
    walkPageText(viewer, (node) => {
      if (!found && node.nodeValue.includes(word)) found = node;
    });
  } catch {
    return null;
  }
  return found;
}

/** Moves the mark to the word spoken at `charIndex` of the chunk (4 characters without a length). */
export function ttsHighlightWord(chunkText, charIndex, charLength) {
  ttsClearHighlight();
  try {
    const viewer = byId('txt-viewer');
    if (!viewer || viewer.style.display === 'none') return;
    const start = Number(charIndex) || 0;
    const length = Number(charLength) || LENGTH_WHEN_UNKNOWN;
    const word = String(chunkText ?? '').slice(start, start + length);
    if (!word.trim()) return;
    const node = firstNodeWith(viewer, word);
    if (!node) return;
    const at = node.nodeValue.indexOf(word);
    const range = speechEnv().document.createRange();
    range.setStart(node, at);
    range.setEnd(node, Math.min(node.nodeValue.length, at + word.length));
    const mark = speechEnv().document.createElement('mark');
    mark.id = WORD_MARK_ID;
    mark.className = WORD_MARK_CLASS;
    range.surroundContents(mark);
    mark.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' });
  } catch {
    // no mark this time
  }
}
