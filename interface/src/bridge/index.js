// Publishes the native bridge when the page runs inside the desktop shell, in this order: fetch
// routing, `TavroNative`, the settings mirror, the settings preload (awaited), drag and drop, and the
// document given at launch.
import { installFetchRouting } from './fetch-routing.js';
import { createNativeFetch } from './native-fetch.js';
import { createTavroNative } from './tavro-native.js';
import { installSettingsMirror, preloadSettings, onceOnly, SETTINGS_STORE } from './settings-mirror.js';
import { registerDragAndDrop, openLaunchFile } from './native-files.js';

export function bridgePresent(target) {
  return Boolean(target.__TAVRO_INTERNALS__);
}

export async function publishBridge(target) {
  if (!bridgePresent(target)) return null;
  const internals = target.__TAVRO_INTERNALS__;
  const nativeFetch = createNativeFetch((name, operation, args) => internals.service(name, operation, args));
  installFetchRouting(target, nativeFetch);

  const native = createTavroNative(internals, nativeFetch);
  target.TavroNative = native;
  target.performance?.mark?.('tavro-bridge-published');

  const store = onceOnly(() => native.Store.load(SETTINGS_STORE));
  const { rawSetItem } = installSettingsMirror({
    storagePrototype: target.Storage.prototype,
    localStorage: target.localStorage,
    store,
  });
  native.preloadSettings = preloadSettings({ store, localStorage: target.localStorage, rawSetItem });
  await native.preloadSettings;

  const getLoadFile = () => target.loadFile;
  await registerDragAndDrop({ listen: native.listen, readFile: native.readFile, body: target.document.body, getLoadFile });
  openLaunchFile({ invoke: native.invoke, readFile: native.readFile, getLoadFile });
  return native;
}
