// The sync engine: pull-then-push of the backup document, the 4 s schedule, linking and unlinking.
// Nothing here can lose data: a pull that failed (token, drive, parse, marker, version, merge) uploads
// nothing, and a backup that could not be built is never uploaded.
import { isConfigured } from './providers.js';

export const DEBOUNCE_MS = 4000;
export const STARTUP_SYNC_DELAY_MS = 1500;
export const TAVRO_FORMAT_VERSION = 3;

// The text of a failure: an error's message, or the plain text a bridge call rejects with.
export function failureText(failure) {
  if (failure && typeof failure === 'object' && 'message' in failure) return String(failure.message);
  return String(failure ?? 'unknown error');
}

export function createSyncEngine({
  providers,
  drives,
  signIn,
  store,
  backup,
  panel,
  now = () => Date.now(),
  setTimer = (fn, ms) => setTimeout(fn, ms),
  clearTimer = (id) => clearTimeout(id),
  log = console,
}) {
  const state = { active: null, syncing: false, debounce: null, started: false };
  const render = () => panel.render({ active: state.active, syncing: state.syncing });

  async function pull(key) {
    const drive = drives[key];
    const token = await signIn.validToken(key);
    const file = await drive.find(token);
    if (!file) return { pulled: false };
    const doc = JSON.parse(await drive.download(token, file.id));
    if (!doc || typeof doc !== 'object' || !doc._tavro) throw new Error('Remote file is not a valid .tavro backup');
    // A newer format may hold what this version cannot merge faithfully, and the push would then
    // replace it with less: leave both sides as they are.
    if (Number(doc.version) > TAVRO_FORMAT_VERSION) {
      throw new Error(`Remote file is from a newer version of Tavro (v${doc.version})`);
    }
    const counts = await backup.apply(doc, { mode: 'sync' });
    await store.setMeta(key, { fileId: file.id, remoteModified: file.modifiedTime, lastSync: now() });
    return { pulled: true, counts };
  }

  async function push(key) {
    const drive = drives[key];
    const token = await signIn.validToken(key);
    const doc = await backup.build();
    if (!doc || typeof doc !== 'object' || doc._tavro !== true) throw new Error('The backup could not be built');
    const content = JSON.stringify(doc, null, 2);
    const file = await drive.find(token);
    if (file && drive.relocate) await drive.relocate(token, file);
    const written = file ? await drive.update(token, file.id, content) : await drive.create(token, content);
    await store.setMeta(key, { fileId: written.id, remoteModified: written.modifiedTime, lastSync: now() });
    return written;
  }

  async function syncNow(key) {
    const target = key || state.active;
    if (!target || state.syncing) return;
    state.syncing = true;
    render();
    panel.setStatus('Syncing…');
    try {
      await pull(target);
      await push(target);
      const meta = await store.getMeta(target).catch(() => undefined);
      panel.setStatus(`✓ Synced ${panel.fmtTime(meta && meta.lastSync)}`);
    } catch (failure) {
      log.error('[cloudsync] sync failed:', failure);
      panel.setStatus(`Sync failed: ${failureText(failure)}`, true);
    } finally {
      state.syncing = false;
      render();
    }
  }

  function scheduleSync() {
    if (!state.active) return;
    if (state.debounce !== null) clearTimer(state.debounce);
    state.debounce = setTimer(() => {
      state.debounce = null;
      if (state.active) syncNow(state.active);
    }, DEBOUNCE_MS);
  }

  async function connect(key) {
    if (!Object.prototype.hasOwnProperty.call(providers, key)) return;
    const provider = providers[key];
    const refuse = (failure) => {
      log.error('[cloudsync] connect failed:', failure);
      panel.setStatus(`Could not link ${provider.label}: ${failureText(failure)}`, true);
    };
    if (!isConfigured(providers, key)) {
      refuse(new Error(`${provider.label} sync is not configured in this build`));
      return;
    }
    panel.setStatus(`Opening ${provider.label} sign-in…`);
    try {
      // Tokens are kept only in the keyring: without one, the sign-in would be for nothing.
      await store.checkKeyring(key);
      const grant = await signIn.authorize(provider);
      panel.setStatus('Finishing sign-in…');
      const tokens = await signIn.exchangeCode(provider, grant);
      await store.saveTokens(key, tokens);
    } catch (failure) {
      refuse(failure);
      return;
    }
    const previous = state.active;
    drives[key].forgetFolder?.();
    state.active = key;
    // One account at a time: linking another provider unlinks the one before.
    if (previous && previous !== key) await store.clearAll(previous).catch(() => {});
    render();
    await syncNow(key);
  }

  async function disconnect(key) {
    const target = key || state.active;
    if (!target) return;
    await store.clearAll(target).catch(() => {});
    drives[target]?.forgetFolder?.();
    if (state.active === target) state.active = null;
    panel.setStatus('Not linked');
    render();
  }

  async function refreshActive() {
    try {
      let found = null;
      for (const key of Object.keys(providers)) {
        if (!isConfigured(providers, key)) continue;
        const tokens = await store.getTokens(key);
        if (tokens && tokens.refresh_token) {
          found = key;
          break;
        }
      }
      state.active = found;
    } catch (failure) {
      log.warn('[cloudsync] reading the linked account failed:', failure);
    }
    render();
    if (state.active) {
      const meta = await store.getMeta(state.active).catch(() => undefined);
      panel.setStatus(meta && meta.lastSync ? `Last synced ${panel.fmtTime(meta.lastSync)}` : 'Linked — not yet synced');
    } else if (!Object.keys(providers).some((key) => isConfigured(providers, key))) {
      panel.setStatus('Cloud sync is not configured in this build');
    }
    return state.active;
  }

  async function startUp(whenNativeReady) {
    await whenNativeReady();
    await refreshActive();
    if (state.active && !state.started) {
      state.started = true;
      setTimer(() => {
        if (state.active) syncNow(state.active);
      }, STARTUP_SYNC_DELAY_MS);
    }
  }

  return { state, pull, push, syncNow, scheduleSync, connect, disconnect, refreshActive, startUp };
}
