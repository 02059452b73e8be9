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

// The interface is served from the program's own URI scheme, so every asset address is absolute from
// the root, the output keeps no source maps, and modern syntax (top-level await) is kept as written.
export default defineConfig({
  root: '.',
  base: '/',
  publicDir: 'public',
  logLevel: 'warn',
  plugins: [bundledFonts(), readiumStylesheets()],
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
