// The text worker: a module Worker that loads the PDF engine once and then serves text jobs. Its
// first message is { type: 'engine', module }: the page's compiled engine module to instantiate
// (or null: the engine compiles its own). It answers { type: 'ready' }, or
// { type: 'unavailable', message } when the engine cannot load.
import { createTextJobs } from '../app/documents/pdf/pdf-text-jobs.js';
import { sfntFromWoff } from '../app/documents/pdf/woff-font.js';
// The page's own reading font, a TrueType font as books embed them, sets the warm-up document.
import warmupFontUrl from '@fontsource/lora/files/lora-latin-400-normal.woff?url';

async function warmupFont() {
  const response = await fetch(warmupFontUrl);
  return response.ok ? sfntFromWoff(new Uint8Array(await response.arrayBuffer())) : null;
}

let jobs = null;
let loading = null;
const early = [];

function useModule(module) {
  if (!(module instanceof WebAssembly.Module)) return;
  self.$libmupdf_wasm_Module = {
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(module, imports).then(
        (instance) => receive(instance, module),
        (err) => self.postMessage({ type: 'unavailable', message: String(err?.message ?? err) }),
      );
      return {};
    },
  };
}

async function load(module) {
  try {
    useModule(module);
    const mupdf = await import('mupdf');
    jobs = createTextJobs(mupdf, (message) => self.postMessage(message), { warmupFont });
    self.postMessage({ type: 'ready' });
    for (const message of early.splice(0)) jobs.handle(message);
  } catch (err) {
    self.postMessage({ type: 'unavailable', message: String(err?.message ?? err) });
  }
}

self.addEventListener('message', (event) => {
  const message = event.data;
  if (jobs) jobs.handle(message);
  else if (!loading && message?.type === 'engine') loading = load(message.module);
  else early.push(message);
});
