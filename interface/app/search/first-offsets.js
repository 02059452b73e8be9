// The first offset of a sentence in a book's text, for lists that place each matching sentence by
// where its words first appear (a sentence repeated word for word, or standing inside a longer
// one, is placed at its first appearance). Searching the whole text from its start for every
// sentence costs the text's length each time; here each sentence is tried only at the places where
// the word that made it match appears exactly, and each word's places are found in one pass.

/**
 * A finder over `text`: `firstOffset(sent, at, anchorStart, anchorLength)` gives the first offset of
 * `sent` in the text, where `at` is a place it is known to stand and the anchor is a stretch of
 * `sent` (the matched word) that every appearance of it holds at the same distance from its start.
 */
export function firstOffsetFinder(text) {
  const source = String(text ?? '');
  const known = new Map();
  const places = new Map();

  function placesOf(anchor) {
    let list = places.get(anchor);
    if (!list) {
      list = [];
      for (let at = source.indexOf(anchor); at !== -1; at = source.indexOf(anchor, at + 1)) list.push(at);
      places.set(anchor, list);
    }
    return list;
  }

  return function firstOffset(sent, at, anchorStart = 0, anchorLength = 0) {
    if (known.has(sent)) return known.get(sent);
    let first;
    if (anchorLength > 0 && at >= 0) {
      first = at;
      for (const place of placesOf(sent.slice(anchorStart, anchorStart + anchorLength))) {
        const start = place - anchorStart;
        if (start >= at) break;
        if (start >= 0 && source.startsWith(sent, start)) {
          first = start;
          break;
        }
      }
    } else {
      first = Math.max(0, source.indexOf(sent));
    }
    known.set(sent, first);
    return first;
  };
}
