// Marks on a PDF text layer belong inside its positioned lines. The layer keeps one plain space
// between two lines, so that a phrase running over a line end can be found; a mark made around
// that space would sit, unpositioned, at the page's top-left corner as a sliver of tint.

/** Unwraps the marks of `className` that hold only a space between two lines of `layer`. */
export function unwrapLineBreakMarks(layer, className) {
  if (!layer?.querySelectorAll) return;
  for (const mark of Array.from(layer.querySelectorAll(`mark.${className}`))) {
    if (mark.parentNode === layer) mark.replaceWith(...mark.childNodes);
  }
  layer.normalize?.();
}
