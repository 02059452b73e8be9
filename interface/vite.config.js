import { defineConfig } from 'vite';
import { bundledFonts } from './build-tools/bundled-fonts.js';
import { readFileSync } from 'node:fs';

// The three reading-system stylesheets that EPUB sections link, from the pinned @readium/css
// package, emitted under /readium-css/ so the program serves them itself.
const READIUM_FILES = ['ReadiumCSS-before.css', 'ReadiumCSS-default.css', 'ReadiumCSS-after.css'];

function readiumStylesheets() {
  const dir = new URL('./node_modules/@readium/css/css/dist/', import.meta.url);
  return {
    name: 'tavro-readium-css',
    generateBundle() {
      for (const name of READIUM_FILES) {
        this.emitFile({ type: 'asset', fileName: `readium-css/${name}`, source: readFileSync(new URL(name, dir)) });
      }
    },
  };
}

// The PDF engine's compile starts from a classic script at the top of the page head
// (public/engine-warmup.js), while the page is still parsed: module scripts, even async ones, run
// only after the page's deferred scripts. The script is told the engine's built file name here.
function engineWarmupTag() {
  return {
    name: 'tavro-engine-warmup',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        const engine = Object.values(bundle ?? {}).find((file) => file.type === 'asset' && /(^|\/)mupdf-wasm-[^/]*\.wasm$/.test(file.fileName));
        if (!engine) throw new Error('the PDF engine\'s WebAssembly file is not in the build');
        return [{ tag: 'script', attrs: { src: '/engine-warmup.js', 'data-engine': `/${engine.fileName}` }, injectTo: 'head-prepend' }];
      },
    },
  };
}

// The interface is served from the program's own URI scheme, so every asset address is absolute from
// the root, the output keeps no source maps, and modern syntax (top-level await) is kept as written.
export default defineConfig({
  root: '.',
  base: '/',
  publicDir: 'public',
  logLevel: 'warn',
  plugins: [bundledFonts(), readiumStylesheets(), engineWarmupTag()],
  // Workers are module Workers: the PDF engine they load waits for its WebAssembly at the top level.
  worker: { format: 'es' },
  build: {
    outDir: process.env.TAVRO_DIST_DIR || 'dist',
    emptyOutDir: true,
    target: 'esnext',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    assetsInlineLimit: 0,
  },
});
