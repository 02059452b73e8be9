import { defineConfig } from 'vite';

// The application script and the cloud-sync script are classic deferred scripts of the page, each
// bundled on its own: they run while the entry module still waits for the PDF engine.
const script = process.env.TAVRO_SCRIPT;
if (!['app', 'cloudsync'].includes(script)) throw new Error('set TAVRO_SCRIPT to app or cloudsync');

// The drive providers' OAuth clients are build settings (see the top-level CMakeLists.txt); an unset
// one leaves that provider unconfigured.
const cloudClients = {
  gdrive: {
    clientId: process.env.TAVRO_GDRIVE_CLIENT_ID || '',
    clientSecret: process.env.TAVRO_GDRIVE_CLIENT_SECRET || '',
  },
  onedrive: { clientId: process.env.TAVRO_ONEDRIVE_CLIENT_ID || '' },
};

export default defineConfig({
  publicDir: false,
  define: script === 'cloudsync' ? { __TAVRO_CLOUD_CLIENTS__: JSON.stringify(cloudClients) } : {},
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
