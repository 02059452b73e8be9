// The PDF engine's WebAssembly, compiled in a worker while the page is still being parsed. This
// classic script runs from the page head at once (the build names the engine's file in its
// `data-engine` attribute); the PDF library, evaluated much later by the entry module, then
// instantiates the compiled module through its `instantiateWasm` option instead of fetching and
// compiling the ~10 MB file on the page's own thread only then. When the worker fails, the engine is
// compiled on the page as the library itself would do it.
(function startEngineCompile(page) {
  'use strict';
  var OPTIONS = '$libmupdf_wasm_Module';
  var script = page.document && page.document.currentScript;
  var url = script && script.dataset && script.dataset.engine;
  if (!url || !page.WebAssembly || !page.Worker || (page[OPTIONS] && page[OPTIONS].instantiateWasm)) return;
  url = new URL(url, page.location.href).href;

  var compiled = new Promise(function (resolve, reject) {
    var worker = new page.Worker('/engine-compile-worker.js');
    worker.onmessage = function (event) {
      worker.terminate();
      if (event.data && event.data.module) resolve(event.data.module);
      else reject(new Error(event.data && event.data.error));
    };
    worker.onerror = function (event) {
      worker.terminate();
      reject(new Error(event.message));
    };
    worker.postMessage(url);
  });

  function compiledOnThePage() {
    return page.WebAssembly.compileStreaming(page.fetch(url, { credentials: 'same-origin' }));
  }

  // The compiled module, for whoever instantiates the engine (the page's loader below, or the
  // entry module's own hook, which also hands the module to the PDF text workers).
  var compiledEngine = compiled.catch(compiledOnThePage);

  page[OPTIONS] = Object.assign({}, page[OPTIONS], {
    compiledEngine: compiledEngine,
    instantiateWasm: function (imports, receive) {
      compiledEngine
        .then(function (module) {
          return page.WebAssembly.instantiate(module, imports);
        })
        .then(function (instance) {
          receive(instance);
        })
        .catch(function (error) {
          page.console.error('PDF engine failed to start:', error);
        });
      return {}; // the exports arrive through `receive`
    },
  });
})(window);
