// Cloud sync end to end against fake Google and Microsoft services: linking through the browser
// sign-in, tokens kept only in the desktop keyring, the synced file on the drive, two profiles meeting
// through it, a drive file that is not a backup, and OneDrive's download redirect.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, makeProfile, inPage, waitForStart } from './harness.js';
import { startFakeCloud, installFakeBrowser } from './fake-cloud.js';

const highlight = (id, text) => ({ id, bookKey: 'shared-book', text, color: 'yellow', page: 1, note: '', tags: [], createdAt: id });

async function open(profile, cloud) {
  const run = await startProgram({ profile, env: cloud.env });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings && window.tavroCloudRefreshUI)', 'the page is ready');
  await inPage(
    run.driver,
    `await TavroNative.preloadSettings;`,
  );
  return run;
}

// The program opened on a profile of its own with the stand-in browser; both ended with the test.
async function openOnOwnProfile(t, cloud) {
  const profile = makeProfile();
  t.after(() => profile.remove());
  installFakeBrowser(profile);
  const run = await open(profile, cloud);
  t.after(() => run.quit());
  return run;
}

const js = (run, script, ...args) => run.driver.executeScript(script, ...args);
const status = (run) => js(run, "return document.getElementById('cloud-sync-status')?.textContent || ''");

async function showPanel(run) {
  await js(run, `if (typeof window.openTavroBackup === 'function') window.openTavroBackup();
    else document.getElementById('tavro-backup-modal').classList.add('open');`);
  await run.driver.wait(() => js(run, "return document.getElementById('cloud-sync-section').style.display !== 'none'"), 10000);
}

async function clickAndWait(run, buttonId, done, what) {
  await js(run, 'document.getElementById(arguments[0]).click()', buttonId);
  await run.driver.wait(async () => done(await status(run)), 30000, what).catch(async (error) => {
    throw new Error(`${error.message}; status: ${await status(run)}`);
  });
  return status(run);
}

const linkAndSync = (run, key) =>
  clickAndWait(run, `cloud-${key}-btn`, (text) => /^(✓ Synced|Sync failed|Could not link)/.test(text), 'link and first sync');

const keyringTokens = (run, key) =>
  inPage(run.driver, `return await window.__TAVRO_INTERNALS__.service('secret', 'get', { name: args[0] });`, `tokens:${key}`);

const localHighlightIds = (run) =>
  js(run, "return JSON.parse(localStorage.getItem('tavro_highlights') || '[]').map((h) => h.id).sort()");

async function keyringAvailable(t, run) {
  const probe = await inPage(run.driver, `try { await TavroNative.Secrets.get('tokens:probe'); return true; } catch (e) { return String(e); }`);
  if (probe === true) return true;
  t.skip(`no Secret Service on this session bus: ${probe}`);
  return false;
}

test('Google Drive: link, tokens only in the keyring, two profiles meet through the drive, unlink', async (t) => {
  const cloud = await startFakeCloud();
  t.after(() => cloud.close());
  const first = makeProfile();
  const second = makeProfile();
  t.after(() => (first.remove(), second.remove()));
  installFakeBrowser(first);
  installFakeBrowser(second);

  let run = await open(first, cloud);
  if (!(await keyringAvailable(t, run))) return run.quit();
  await js(run, "state.highlights = [arguments[0]]; persist();", highlight(1001, 'From the first profile'));
  await showPanel(run);
  assert.equal(await status(run), 'Not linked');
  assert.match(await linkAndSync(run, 'gdrive'), /^✓ Synced \S/);
  assert.equal(await js(run, "return document.getElementById('cloud-sync-badge').textContent"), '· Google Drive');

  // The consent page got the PKCE challenge and the loopback redirect; the exchange carried the secret.
  const consent = cloud.consents[0];
  assert.equal(consent.code_challenge_method, 'S256');
  assert.match(consent.redirect_uri, /^http:\/\/127\.0\.0\.1:\d+$/);
  assert.equal(cloud.tokenForms[0].client_secret, 'tavro-test-secret');

  // Tokens live in the keyring, the store file holds only metadata.
  const tokens = JSON.parse(await keyringTokens(run, 'gdrive'));
  assert.ok(cloud.refreshTokens.has(tokens.refresh_token));
  const storeFile = join(first.appData, 'tavro-cloud.json');
  const stored = JSON.parse(readFileSync(storeFile, 'utf8'));
  assert.deepEqual(Object.keys(stored), ['meta:gdrive']);
  assert.doesNotMatch(readFileSync(storeFile, 'utf8'), /access-|refresh-/);

  // An empty drive got Tavro/library.tavro.
  const file = cloud.googleFile();
  const folder = cloud.drive.find((f) => f.name === 'Tavro');
  assert.deepEqual(file.parents, [folder.id]);
  assert.equal(folder.mimeType, 'application/vnd.google-apps.folder');
  assert.deepEqual(JSON.parse(file.content).highlights.map((h) => h.id), [1001]);
  assert.equal(stored['meta:gdrive'].fileId, file.id);

  // Unlinking removes the tokens and the metadata.
  await clickAndWait(run, 'cloud-disconnect-btn', (text) => text === 'Not linked', 'unlinked');
  assert.equal(await keyringTokens(run, 'gdrive'), null);
  assert.deepEqual(JSON.parse(readFileSync(storeFile, 'utf8')), {});
  await run.quit();

  // A second profile links the same drive: the pull brings the first profile's highlight, the push
  // carries both.
  run = await open(second, cloud);
  await js(run, "state.highlights = [arguments[0]]; persist();", highlight(2002, 'From the second profile'));
  await showPanel(run);
  assert.match(await linkAndSync(run, 'gdrive'), /^✓ Synced/);
  assert.deepEqual(await localHighlightIds(run), [1001, 2002]);
  assert.deepEqual(JSON.parse(cloud.googleFile().content).highlights.map((h) => h.id).sort(), [1001, 2002]);
  assert.equal(cloud.drive.filter((f) => f.name === 'library.tavro').length, 1);
  await run.quit();

  // The first profile links again and ends with both.
  run = await open(first, cloud);
  await showPanel(run);
  assert.match(await linkAndSync(run, 'gdrive'), /^✓ Synced/);
  assert.deepEqual(await localHighlightIds(run), [1001, 2002]);
  await clickAndWait(run, 'cloud-disconnect-btn', (text) => text === 'Not linked', 'unlinked');
  assert.equal(await keyringTokens(run, 'gdrive'), null);
  await run.quit();
});

test('a drive file that is not a backup fails the sync and is not replaced', async (t) => {
  const cloud = await startFakeCloud();
  t.after(() => cloud.close());
  cloud.drive.push({ id: 'foreign', name: 'library.tavro', mimeType: 'application/json', parents: [], content: '{"_tavro": false}', modifiedTime: 'x' });
  const run = await openOnOwnProfile(t, cloud);
  if (!(await keyringAvailable(t, run))) return;
  // The page cannot redirect the services: the test addresses are the host's, read-only.
  const tampered = await js(
    run,
    `const before = JSON.stringify(window.__TAVRO_TEST_SERVICE_URLS__);
     try { window.__TAVRO_TEST_SERVICE_URLS__ = {}; } catch {}
     try { window.__TAVRO_TEST_SERVICE_URLS__['google-apis'] = 'http://127.0.0.9:1'; } catch {}
     try { delete window.__TAVRO_TEST_SERVICE_URLS__; } catch {}
     return JSON.stringify(window.__TAVRO_TEST_SERVICE_URLS__) === before;`,
  );
  assert.equal(tampered, true);
  await js(run, "state.highlights = [arguments[0]]; persist();", highlight(3003, 'Local only'));
  await showPanel(run);
  assert.equal(await linkAndSync(run, 'gdrive'), 'Sync failed: Remote file is not a valid .tavro backup');
  assert.equal(await js(run, "return document.getElementById('cloud-sync-status').style.color"), 'var(--rose)');
  assert.deepEqual(cloud.uploads, []);
  assert.equal(cloud.googleFile().content, '{"_tavro": false}');
  assert.deepEqual(await localHighlightIds(run), [3003]);
  await inPage(run.driver, 'await tavroCloudDisconnect();');
});

test('OneDrive: the download redirect reaches its host without the bearer token', async (t) => {
  const cloud = await startFakeCloud();
  t.after(() => cloud.close());
  const remote = { _tavro: true, version: 3, highlights: [highlight(4004, 'From OneDrive')] };
  cloud.oneDrive = { id: 'item-1', content: JSON.stringify(remote), lastModifiedDateTime: '2024-01-01T00:00:00Z' };
  const run = await openOnOwnProfile(t, cloud);
  if (!(await keyringAvailable(t, run))) return;
  await showPanel(run);
  assert.equal(await js(run, "return document.getElementById('cloud-onedrive-btn').textContent"), 'Connect OneDrive');
  assert.match(await linkAndSync(run, 'onedrive'), /^✓ Synced/);
  assert.match(cloud.consents[0].redirect_uri, /^http:\/\/localhost:\d+$/);
  assert.equal(cloud.tokenForms[0].scope, 'Files.ReadWrite offline_access');
  assert.equal('client_secret' in cloud.tokenForms[0], false);
  assert.deepEqual(cloud.downloads, [{ authorization: '' }]);
  assert.deepEqual(await localHighlightIds(run), [4004]);
  assert.equal(cloud.uploads.length, 1);
  assert.equal(cloud.uploads[0].kind, 'put');
  assert.equal(existsSync(join(run.profile.appData, 'tavro-cloud.json')), true);
  await inPage(run.driver, 'await tavroCloudDisconnect();');
  assert.equal(await keyringTokens(run, 'onedrive'), null);
});
