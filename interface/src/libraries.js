// The document libraries, published on the page once the PDF engine is ready. Loaders await
// `librariesReady()` instead of testing for globals, so an early open never sees a missing library.
let announceReady;
const ready = new Promise((resolve) => {
  announceReady = resolve;
});

export function librariesReady() {
  return ready;
}

export function publishLibraries(target, libraries) {
  for (const [name, value] of Object.entries(libraries)) target[name] = value;
  announceReady(libraries);
}
