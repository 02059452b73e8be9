// Compiles the PDF engine's WebAssembly off the page's thread and hands the module back
// (public/engine-warmup.js starts it).
self.onmessage = function (event) {
  WebAssembly.compileStreaming(fetch(event.data, { credentials: 'same-origin' }))
    .then(function (module) {
      self.postMessage({ module: module });
    })
    .catch(function (error) {
      self.postMessage({ error: String(error) });
    });
};
