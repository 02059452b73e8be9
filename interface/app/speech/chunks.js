// Cutting the page text into chunks of whole sentences. Each chunk is spoken as one utterance and
// counts as one step of the progress shown in the bar.

/** A chunk is closed as soon as it holds more than this many characters. */
export const CHUNK_CLOSE_LENGTH = 150;

// A sentence: text up to one or more terminators, with the blanks and straight quotes after them
// (so a closing quote stays with its sentence); or the unterminated tail at the end of the text.
// A terminator where no sentence can start is skipped: "..." at the start of a text is lost.
const SENTENCE = /[^.!?]+[.!?]+[\s"']*|[^.!?]+$/g;

/** The sentences of `text`, in order; the whole text when it holds none. */
export function splitSentences(text) {
  const source = String(text ?? '');
  return source.match(SENTENCE) ?? [source];
}

/**
 * The chunk list for `text`: whole sentences merged until a chunk is longer than 150 characters.
 * A longer sentence is a chunk of its own; the last chunk may be short. Chunks are trimmed and
 * never empty. There is no handling of abbreviations: "Dr." ends a sentence.
 */
export function ttsChunkText(text) {
  const chunks = [];
  let buffer = '';
  const close = () => {
    const chunk = buffer.trim();
    if (chunk) chunks.push(chunk);
    buffer = '';
  };
  for (const sentence of splitSentences(text)) {
    buffer += sentence;
    if (buffer.length > CHUNK_CLOSE_LENGTH) close();
  }
  close();
  return chunks;
}
