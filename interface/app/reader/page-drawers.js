// The page drawers, one per document kind: navigation asks the drawer of the open book's kind to
// show page n (1-based). PDF pages are drawn by the PDF renderer; text-like kinds by the text viewer.
//   draw(n) -> void | Promise
const drawers = new Map();

export function registerPageDrawer(fileTypes, draw) {
  for (const fileType of [].concat(fileTypes)) drawers.set(fileType, draw);
}

export function drawerFor(fileType) {
  return drawers.get(fileType);
}
