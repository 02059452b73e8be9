import { defineConfig } from 'vite';

// The application script and the cloud-sync script are classic deferred scripts of the page, each
// bundled on its own: they run while the entry module still waits for the PDF engine.
const script = process.env.TAVRO_SCRIPT;
if (!['app', 'cloudsync'].includes(script)) throw new Error('set TAVRO_SCRIPT to app or cloudsync');

export default defineConfig({
  publicDir: false,
  logLevel: 'warn',
  build: {
    outDir: process.env.TAVRO_DIST_DIR || 'dist',
    emptyOutDir: false,
    target: 'es2022',
    sourcemap: false,
    lib: {
      entry: `${script}/main.js`,
      formats: ['iife'],
      name: `tavro_${script}`,
      fileName: () => `${script}.js`,
    },
  },
});
