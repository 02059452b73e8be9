import { defineConfig } from 'vite';
import { existsSync, readFileSync } from 'node:fs';

// The application script and the cloud-sync script are classic deferred scripts of the page, each
// bundled on its own: they run while the entry module still waits for the PDF engine.
const script = process.env.TAVRO_SCRIPT;
if (!['app', 'cloudsync'].includes(script)) throw new Error('set TAVRO_SCRIPT to app or cloudsync');

// The drive providers' OAuth clients are build settings: the file the CMake build writes (see the
// top-level CMakeLists.txt), else the environment. An unset one leaves that provider unconfigured.
function cloudSetting(file, name) {
  return (file && typeof file[name] === 'string' ? file[name] : process.env[`TAVRO_${name}`]) || '';
}
function readCloudClients() {
  const path = process.env.TAVRO_CLOUD_CLIENTS_FILE;
  const file = path && existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : null;
  return {
    gdrive: { clientId: cloudSetting(file, 'GDRIVE_CLIENT_ID'), clientSecret: cloudSetting(file, 'GDRIVE_CLIENT_SECRET') },
    onedrive: { clientId: cloudSetting(file, 'ONEDRIVE_CLIENT_ID') },
  };
}

export default defineConfig({
  publicDir: false,
  define: script === 'cloudsync' ? { __TAVRO_CLOUD_CLIENTS__: JSON.stringify(readCloudClients()) } : {},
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
