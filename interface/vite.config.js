import { defineConfig } from 'vite';
import { bundledFonts } from './build-tools/bundled-fonts.js';

// The interface is served from the program's own URI scheme, so every asset address is absolute from
// the root, the output keeps no source maps, and modern syntax (top-level await) is kept as written.
export default defineConfig({
  root: '.',
  base: '/',
  publicDir: 'public',
  logLevel: 'warn',
  plugins: [bundledFonts()],
  build: {
    outDir: process.env.TAVRO_DIST_DIR || 'dist',
    emptyOutDir: true,
    target: 'esnext',
    sourcemap: false,
    chunkSizeWarningLimit: 4096,
    assetsInlineLimit: 0,
  },
});
