import { test } from 'node:test';
import assert from 'node:assert/strict';
import { b64url, randString, pkceChallenge } from '../../cloudsync/pkce.js';
import { makeProviders, isConfigured } from '../../cloudsync/providers.js';
import { createSignIn, consentUrl, AUTH_TIMEOUT_MS } from '../../cloudsync/sign-in.js';
import { createTokenStore } from '../../cloudsync/token-store.js';
import { fakeClock, fakeNative } from './support.js';

const clients = {
  gdrive: { clientId: '123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.example', clientSecret: 'GOCSPX-secret' },
  onedrive: { clientId: '00000000-1111-2222-3333-444444444444' },
};
const providers = makeProviders({ clients, target: {} });

function setUp(options = {}) {
  const clock = fakeClock();
  const native = fakeNative({
    tokenAnswer: () => JSON.stringify({ access_token: 'access-1', refresh_token: 'refresh-1', expires_in: 1800 }),
    ...options,
  });
  const tokens = createTokenStore({ native: () => native });
  const signIn = createSignIn({
    native: () => native,
    tokens,
    providers,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
  });
  return { clock, native, tokens, signIn };
}

// Lets the sign-in reach the point where the browser has been handed the consent page.
async function untilOpened(native, count = 1) {
  // The challenge's digest runs off the script thread: wait for the browser call, not a number of turns.
  const deadline = Date.now() + 5000;
  while (native.opened.length < count && Date.now() < deadline) await new Promise((r) => setTimeout(r, 1));
  assert.equal(native.opened.length, count);
  return new URL(native.opened[count - 1]);
}

test('PKCE: the RFC 7636 example verifier gives its challenge; random texts have their lengths', async () => {
  assert.equal(
    await pkceChallenge('dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk'),
    'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM',
  );
  assert.equal(b64url(new Uint8Array([251, 255, 191])), '-_-_');
  assert.equal(b64url(new Uint8Array([1])), 'AQ');
  assert.deepEqual([48, 12, 8].map((n) => randString(n).length), [64, 16, 11]);
  assert.match(randString(48), /^[A-Za-z0-9_-]+$/);
});

test('a provider is configured only with a real client id', () => {
  assert.equal(isConfigured(providers, 'gdrive'), true);
  assert.equal(isConfigured(providers, 'nope'), false);
  for (const clientId of ['', 'PASTE_YOUR_ID']) {
    assert.equal(isConfigured(makeProviders({ clients: { gdrive: { clientId } }, target: {} }), 'gdrive'), false);
  }
  // A test run pointing the sign-in at a fake server gets a test client; a real build's own id wins.
  const target = { __TAVRO_TEST_SERVICE_URLS__: { 'google-accounts': 'http://127.0.0.2:9' } };
  const testing = makeProviders({ clients: {}, target });
  assert.equal(testing.gdrive.clientId, 'tavro-test-gdrive');
  assert.equal(testing.gdrive.authUrl, 'http://127.0.0.2:9/o/oauth2/v2/auth');
  assert.equal(isConfigured(testing, 'onedrive'), false);
  assert.equal(makeProviders({ clients, target }).gdrive.clientId, clients.gdrive.clientId);
  assert.equal(providers.gdrive.tokenUrl, 'https://oauth2.googleapis.com/token');
  assert.equal(providers.onedrive.authUrl, 'https://login.microsoftonline.com/common/oauth2/v2.0/authorize');
});

test('the consent URL carries its nine parameters in order, form-encoded', async () => {
  const url = consentUrl(providers.onedrive, { redirect: 'http://localhost:5000', challenge: 'CH', state: 'ST' });
  assert.ok(url.startsWith('https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id='));
  assert.ok(url.includes('&scope=Files.ReadWrite+offline_access&'));
  assert.deepEqual(
    [...new URL(url).searchParams.keys()],
    ['client_id', 'redirect_uri', 'response_type', 'scope', 'code_challenge', 'code_challenge_method', 'access_type', 'prompt', 'state'],
  );

  const { native, signIn } = setUp();
  const pending = signIn.authorize(providers.gdrive);
  const opened = await untilOpened(native);
  const params = Object.fromEntries(opened.searchParams);
  assert.equal(params.redirect_uri, 'http://127.0.0.1:40001');
  assert.equal(params.code_challenge_method, 'S256');
  assert.equal(params.access_type, 'offline');
  assert.equal(params.prompt, 'consent');
  assert.equal(params.state.length, 16);
  native.deliver({ code: 'the-code', error: '', state: params.state });
  const grant = await pending;
  assert.equal(grant.code, 'the-code');
  assert.equal(grant.redirect, 'http://127.0.0.1:40001');
  assert.equal(await pkceChallenge(grant.verifier), params.code_challenge);
  assert.equal(native.handlers.size, 0, 'the listening ended');
});

test('sign-in failures: provider error, state mismatch, no code, time-out', async () => {
  const cases = [
    { event: (state) => ({ code: 'c', error: 'access_denied', state }), message: 'access_denied' },
    { event: () => ({ code: 'c', error: '', state: 'someone-else' }), message: 'OAuth state mismatch' },
    { event: (state) => ({ code: '', error: '', state }), message: 'No authorization code returned' },
    { event: () => null, message: 'OAuth state mismatch' },
    { timeout: true, message: 'Sign-in timed out' },
  ];
  for (const item of cases) {
    const { native, signIn, clock } = setUp();
    const pending = signIn.authorize(providers.gdrive);
    const opened = await untilOpened(native);
    if (item.timeout) {
      clock.advance(AUTH_TIMEOUT_MS - 1);
      assert.equal(native.handlers.size, 1);
      clock.advance(1);
    } else {
      native.deliver(item.event(opened.searchParams.get('state')));
    }
    await assert.rejects(pending, { message: item.message });
    assert.equal(clock.pending(), 0);
  }
});

test('two overlapping sign-ins: the event of one lets it proceed and fails the other', async () => {
  const { native, signIn } = setUp();
  const first = signIn.authorize(providers.gdrive);
  await untilOpened(native, 1);
  const second = signIn.authorize(providers.gdrive);
  const opened = await untilOpened(native, 2);
  native.deliver({ code: 'code-2', error: '', state: opened.searchParams.get('state') });
  await assert.rejects(first, { message: 'OAuth state mismatch' });
  assert.equal((await second).code, 'code-2');
});

test('token forms per provider; missing tokens fail the link', async () => {
  const { native, signIn, clock } = setUp();
  const grant = { code: 'C', redirect: 'http://127.0.0.1:1', verifier: 'V' };
  const google = await signIn.exchangeCode(providers.gdrive, grant);
  assert.deepEqual(google, { access_token: 'access-1', refresh_token: 'refresh-1', expires_at: clock.now() + 1800_000 });
  await signIn.exchangeCode(providers.onedrive, grant);
  const [gd, od] = native.tokenRequests;
  assert.equal(gd.url, 'https://oauth2.googleapis.com/token');
  assert.deepEqual(gd.form, {
    client_id: clients.gdrive.clientId,
    code: 'C',
    code_verifier: 'V',
    grant_type: 'authorization_code',
    redirect_uri: 'http://127.0.0.1:1',
    client_secret: 'GOCSPX-secret',
  });
  assert.equal(od.form.scope, 'Files.ReadWrite offline_access');
  assert.equal('client_secret' in od.form, false);

  for (const [answer, message] of [
    [{ refresh_token: 'r' }, /no access token/],
    [{ access_token: 'a' }, /no refresh token/],
  ]) {
    const failing = setUp({ tokenAnswer: () => JSON.stringify(answer) });
    await assert.rejects(failing.signIn.exchangeCode(providers.gdrive, grant), { message: message });
  }
  const relayRefusal = setUp({ tokenAnswer: () => Promise.reject('400 {"error":"invalid_grant"}') });
  await assert.rejects(relayRefusal.signIn.exchangeCode(providers.gdrive, grant), (e) => e === '400 {"error":"invalid_grant"}');
});

test('validToken refreshes within 60 s of expiry and keeps or rotates the refresh token', async () => {
  let answer = { access_token: 'access-2', expires_in: 0 };
  const { native, signIn, clock, tokens } = setUp({ tokenAnswer: () => JSON.stringify(answer) });
  await tokens.saveTokens('onedrive', { access_token: 'old', refresh_token: 'keep', expires_at: clock.now() + 61_000 });
  assert.equal(await signIn.validToken('onedrive'), 'old');
  assert.equal(native.tokenRequests.length, 0);

  await tokens.saveTokens('onedrive', { access_token: 'old', refresh_token: 'keep', expires_at: clock.now() + 59_000 });
  assert.equal(await signIn.validToken('onedrive'), 'access-2');
  assert.deepEqual(native.tokenRequests[0].form, {
    client_id: clients.onedrive.clientId,
    refresh_token: 'keep',
    grant_type: 'refresh_token',
    scope: 'Files.ReadWrite offline_access',
  });
  assert.deepEqual(JSON.parse(native.keyring.get('tokens:onedrive')), {
    access_token: 'access-2',
    refresh_token: 'keep',
    expires_at: clock.now() + 3600_000,
  });

  answer = { access_token: 'access-3', refresh_token: 'rotated' };
  await tokens.saveTokens('gdrive', { access_token: 'x', refresh_token: 'first' });
  assert.equal(await signIn.validToken('gdrive'), 'access-3', 'a record without expiry is refreshed');
  assert.equal(JSON.parse(native.keyring.get('tokens:gdrive')).refresh_token, 'rotated');
  assert.equal(native.tokenRequests[1].form.client_secret, 'GOCSPX-secret');

  await assert.rejects(signIn.validToken('nobody'), { message: 'Not linked' });
  await tokens.saveTokens('gdrive', { access_token: 'x', expires_at: 0 });
  await assert.rejects(signIn.validToken('gdrive'), { message: 'Not linked' });
});

test('tokens live in the keyring; legacy file tokens move there and leave the file only then', async () => {
  const legacy = { access_token: 'a', refresh_token: 'r', expires_at: 5 };
  const storeData = new Map([['tokens:gdrive', legacy], ['meta:gdrive', { lastSync: 1 }]]);
  const { native, tokens } = setUp({ storeData });
  assert.deepEqual(await tokens.getTokens('gdrive'), legacy);
  assert.deepEqual(JSON.parse(native.keyring.get('tokens:gdrive')), legacy);
  assert.equal(storeData.has('tokens:gdrive'), false);
  assert.deepEqual(native.storeLog.slice(-2), [['delete', 'tokens:gdrive'], ['save']]);

  await tokens.setMeta('gdrive', { fileId: 'f' });
  assert.deepEqual(await tokens.getMeta('gdrive'), { lastSync: 1, fileId: 'f' });
  await tokens.clearAll('gdrive');
  assert.equal(native.keyring.has('tokens:gdrive'), false);
  assert.equal(storeData.size, 0);
  assert.equal(native.storeLog.filter(([op]) => op === 'load').length, 1, 'the store file is opened once');

  const down = setUp({ keyringDown: true, storeData: new Map([['tokens:gdrive', legacy]]) });
  await assert.rejects(down.tokens.getTokens('gdrive'), /keyring is not available/);
  await assert.rejects(down.tokens.saveTokens('gdrive', legacy), /keyring is not available/);
  assert.deepEqual(down.native.storeData.get('tokens:gdrive'), legacy, 'nothing is lost without a keyring');
});
