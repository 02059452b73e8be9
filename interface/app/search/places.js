// Where a position in the whole text lies: the page estimates that the look-ups and searches show.

/** The proportional page of offset `pos` in a text of `length`, or null without pages. */
export function proportionalPage(pos, length, totalPages) {
  const pages = Number(totalPages) || 0;
  if (pages <= 0 || !(length > 0)) return null;
  return Math.max(1, Math.round((pos / length) * pages));
}

/** The position as a whole percentage of the text. */
export function percentOf(pos, length) {
  return length > 0 ? Math.round((pos / length) * 100) : 0;
}

/** "p. 12" with a page, else "37%". */
export function placeLabel(page, pos, length) {
  return page ? `p. ${page}` : `${percentOf(pos, length)}%`;
}

/**
 * The last index i below `count` whose start `startOf(i)` is at most `pos` (0 when none is), for
 * starts in ascending order.
 */
export function lastStartAtOrBefore(pos, count, startOf) {
  let lo = 0;
  let hi = count - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (startOf(mid) <= pos) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

/** The page whose text holds offset `pos`: the largest page whose start offset is at most `pos`. */
export function pdfPageOfOffset(pos, pageOffsets) {
  return lastStartAtOrBefore(pos, pageOffsets.length, (i) => pageOffsets[i]) + 1;
}
