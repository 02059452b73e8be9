// Publishes the native bridge when the page runs inside the desktop shell, in this order: fetch
// routing, `TavroNative`, the settings mirror, the settings preload (awaited), drag and drop, the
// files a second start hands over, the document given at launch, and what the host found damaged.
import { installFetchRouting } from './fetch-routing.js';
import { createNativeFetch } from './native-fetch.js';
import { createTavroNative } from './tavro-native.js';
import { installSettingsMirror, preloadSettings } from './settings-mirror.js';
import { settingsStoreOpener } from './settings-prefetch.js';
import {
  registerDragAndDrop,
  openLaunchFile,
  listenForHandedFiles,
  showStartNotices,
  createNamedFileQueue,
  whenOpenEnded,
} from './native-files.js';

// The application script's wait listens for it (app/shell/settings-wait.js).
export const BRIDGE_PUBLISHED_EVENT = 'tavro-bridge-published';

export function bridgePresent(target) {
  return Boolean(target.__TAVRO_INTERNALS__);
}

/** `settingsStore`: the settings file's open, when the entry module asked for it early. */
export async function publishBridge(target, { settingsStore = null } = {}) {
  if (!bridgePresent(target)) return null;
  const internals = target.__TAVRO_INTERNALS__;
  const nativeFetch = createNativeFetch((name, operation, args) => internals.service(name, operation, args));
  installFetchRouting(target, nativeFetch);

  const native = createTavroNative(internals, nativeFetch);
  target.TavroNative = native;
  target.performance?.mark?.('tavro-bridge-published');

  const store = settingsStoreOpener(native, settingsStore);
  const { rawSetItem, rawRemoveItem, whenStored, startingMarks, writtenThisRun } = installSettingsMirror({
    storagePrototype: target.Storage.prototype,
    localStorage: target.localStorage,
    store,
  });
  // Whether the settings written so far reached the settings file: { ok } or { ok: false, error }.
  native.settingsStored = whenStored;
  native.preloadSettings = preloadSettings({ store, localStorage: target.localStorage, rawSetItem, rawRemoveItem, startingMarks, writtenThisRun });
  // Wakes the application script's wait for the bridge at once (it also looks every 50 ms).
  if (typeof target.dispatchEvent === 'function' && typeof target.Event === 'function')
    target.dispatchEvent(new target.Event(BRIDGE_PUBLISHED_EVENT));
  await native.preloadSettings;

  const getLoadFile = () => target.loadFile;
  await registerDragAndDrop({ listen: native.listen, readFile: native.readFile, body: target.document.body, getLoadFile });
  const getNotify = () => target.notify;
  // The launch file and the files later starts hand over open one after another, in order.
  const queue = createNamedFileQueue();
  const named = { readFile: native.readFile, getLoadFile, getNotify, queue, whenOpenEnded: () => whenOpenEnded(target, target.document.getElementById('loading')) };
  await listenForHandedFiles({ listen: native.listen, ...named });
  openLaunchFile({ invoke: native.invoke, ...named });
  // After the preload, so that a damaged settings file found by it is among them.
  showStartNotices({ invoke: native.invoke, getNotify });
  return native;
}
