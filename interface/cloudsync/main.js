// The cloud-sync script: links a Google Drive or OneDrive account and keeps the backup document
// mirrored there. It runs only inside the desktop shell, and publishes five page globals.
import { makeProviders, baseOf, SERVICE_NAMES } from './providers.js';
import { createTokenStore } from './token-store.js';
import { createSignIn } from './sign-in.js';
import { createGoogleDrive } from './google-drive.js';
import { createOneDrive } from './onedrive.js';
import { createSyncEngine } from './engine.js';
import { createPanel } from './panel.js';
import { whenNativeReady } from './native-ready.js';

// The backup document's one writer and one reader belong to the application script.
function backupOf(target) {
  return {
    build: async () => {
      if (typeof target.buildTavroBackup !== 'function') throw new Error('The backup builder is not available');
      return target.buildTavroBackup();
    },
    apply: async (doc, options) => {
      if (typeof target.applyTavroData !== 'function') throw new Error('The backup merge is not available');
      return target.applyTavroData(doc, options);
    },
  };
}

export function startCloudSync(target) {
  const native = () => {
    if (!target.TavroNative) throw new Error('The desktop bridge is not available');
    return target.TavroNative;
  };
  // Drive requests go through the page's fetch, which the bridge hands to the host.
  const fetch = (...args) => target.fetch(...args);
  const providers = makeProviders({ target });
  const store = createTokenStore({ native });
  const signIn = createSignIn({ native, tokens: store, providers });
  const drives = {
    gdrive: createGoogleDrive({ fetch, base: () => baseOf(SERVICE_NAMES.googleApis, target) }),
    onedrive: createOneDrive({ fetch, base: () => baseOf(SERVICE_NAMES.microsoftGraph, target) }),
  };
  let engine = null;
  const actions = {
    connect: (key) => engine.connect(key),
    syncNow: () => engine.syncNow(),
    disconnect: () => engine.disconnect(),
  };
  const panel = createPanel({ document: target.document, providers, actions });
  engine = createSyncEngine({ providers, drives, signIn, store, backup: backupOf(target), panel });

  const globals = {
    tavroCloudConnect: (key) => engine.connect(key),
    tavroCloudDisconnect: (key) => engine.disconnect(key),
    tavroCloudSyncNow: () => engine.syncNow(),
    tavroCloudScheduleSync: () => engine.scheduleSync(),
    tavroCloudRefreshUI: () => engine.refreshActive(),
  };
  for (const [name, value] of Object.entries(globals)) {
    Object.defineProperty(target, name, { value, writable: false, enumerable: true, configurable: false });
  }

  const init = () =>
    engine.startUp(() => whenNativeReady(target)).catch((failure) => console.error('[cloudsync] start failed:', failure));
  if (target.document.readyState === 'loading') target.document.addEventListener('DOMContentLoaded', init, { once: true });
  else init();
  return engine;
}

if (typeof window !== 'undefined' && window.__TAVRO_INTERNALS__) startCloudSync(window);
