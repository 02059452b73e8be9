// Compiles the PDF engine's WebAssembly once, for the page and for the PDF text workers: the page's
// engine is instantiated from this module (through the loader's `instantiateWasm` hook, set here
// before the engine's script runs), and the workers are sent the same module. One compiled module
// means one compilation, and code the engine has already optimised on one thread is not
// interpreted afresh on another.
import wasmUrl from '../node_modules/mupdf/dist/mupdf-wasm.wasm?url';

async function compile() {
  try {
    return await WebAssembly.compileStreaming(fetch(wasmUrl));
  } catch {
    // a response without the WebAssembly type cannot be compiled while streaming
    const response = await fetch(wasmUrl);
    return WebAssembly.compile(await response.arrayBuffer());
  }
}

// The page head's warm-up script may have started compiling the engine in a worker already.
const early = globalThis.$libmupdf_wasm_Module?.compiledEngine;
export const pdfEngineModule = early ? early.catch(compile) : compile();

globalThis.$libmupdf_wasm_Module = {
  ...globalThis.$libmupdf_wasm_Module,
  instantiateWasm(imports, receive) {
    pdfEngineModule
      .then(async (module) => receive(await WebAssembly.instantiate(module, imports), module))
      .catch((err) => console.error('the PDF engine could not start:', err));
    return {};
  },
};
