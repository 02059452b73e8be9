// The format loaders, one per document kind. loadFile looks the loader up by the file type; each
// loader fills `state` with pages, text and chapters and shows the first page. A loader checks
// `isCurrent()` after every wait and stops without touching anything when a newer open began.
//   load({ file, bytes, fileType, isCurrent }) -> Promise
const loaders = new Map();

export function registerLoader(fileTypes, load) {
  for (const fileType of [].concat(fileTypes)) loaders.set(fileType, load);
}

export function loaderFor(fileType) {
  return loaders.get(fileType);
}
