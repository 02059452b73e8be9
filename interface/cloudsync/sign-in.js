// The OAuth 2.0 authorization-code sign-in with PKCE in the default browser, the token exchange and
// refresh through the host's token relay, and the rule that hands out a valid access token.
import { randString, pkceChallenge } from './pkce.js';

export const AUTH_TIMEOUT_MS = 300000;
export const REFRESH_MARGIN_MS = 60000;
export const DEFAULT_TOKEN_LIFETIME_S = 3600;

export function redirectUri(provider, port) {
  return `http://${provider.redirectHost || '127.0.0.1'}:${port}`;
}

export function consentUrl(provider, { redirect, challenge, state }) {
  const query = new URLSearchParams([
    ['client_id', provider.clientId],
    ['redirect_uri', redirect],
    ['response_type', 'code'],
    ['scope', provider.scope],
    ['code_challenge', challenge],
    ['code_challenge_method', 'S256'],
    ['access_type', 'offline'],
    ['prompt', 'consent'],
    ['state', state],
  ]);
  return `${provider.authUrl}?${query}`;
}

// The client's own fields of a token request: the secret of a confidential client, the scope of a
// public one.
function clientFields(provider) {
  const fields = {};
  if (provider.clientSecret) fields.client_secret = provider.clientSecret;
  if (provider.publicClient) fields.scope = provider.scope;
  return fields;
}

function expiryOf(answer, now) {
  const lifetime = Number(answer.expires_in) || DEFAULT_TOKEN_LIFETIME_S;
  return now + lifetime * 1000;
}

function textOf(value) {
  return typeof value === 'string' ? value : '';
}

// The event's payload, an object or its JSON text; anything else counts as three empty values.
function oauthResultOf(payload) {
  let value = payload;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  const result = value && typeof value === 'object' ? value : {};
  return { code: textOf(result.code), error: textOf(result.error), state: textOf(result.state) };
}

export function createSignIn({
  native,
  tokens,
  providers,
  now = () => Date.now(),
  setTimer = (fn, ms) => setTimeout(fn, ms),
  clearTimer = (id) => clearTimeout(id),
  random = globalThis.crypto,
}) {
  async function authorize(provider) {
    const bridge = native();
    // Naming the provider lets the host close this provider's earlier sign-in, still waiting, if any.
    const port = await bridge.invoke('oauth_loopback_start', { provider: provider.key });
    const redirect = redirectUri(provider, port);
    const verifier = randString(48, random);
    const challenge = await pkceChallenge(verifier, random.subtle);
    const nonce = randString(12, random);

    let settle;
    const decided = new Promise((resolve, reject) => {
      settle = { resolve, reject };
    });
    let finished = false;
    let stopListening = null;
    const finish = (outcome, value) => {
      if (finished) return;
      finished = true;
      clearTimer(timer);
      if (stopListening) Promise.resolve().then(stopListening).catch(() => {});
      settle[outcome](value);
    };
    const timer = setTimer(() => finish('reject', new Error('Sign-in timed out')), AUTH_TIMEOUT_MS);
    try {
      stopListening = await bridge.listen('oauth-code', (event) => {
        const result = oauthResultOf(event && event.payload);
        if (result.error) finish('reject', new Error(result.error));
        else if (result.state !== nonce) finish('reject', new Error('OAuth state mismatch'));
        else if (!result.code) finish('reject', new Error('No authorization code returned'));
        else finish('resolve', { code: result.code, redirect, verifier });
      });
      if (finished && stopListening) stopListening();
    } catch (error) {
      finish('reject', error);
      return decided;
    }
    try {
      await bridge.openUrl(consentUrl(provider, { redirect, challenge, state: nonce }));
    } catch (error) {
      finish('reject', error);
    }
    return decided;
  }

  async function tokenRequest(provider, form) {
    const text = await native().invoke('oauth_token_request', { url: provider.tokenUrl, form });
    return JSON.parse(text);
  }

  async function exchangeCode(provider, grant) {
    const answer = await tokenRequest(provider, {
      client_id: provider.clientId,
      code: grant.code,
      code_verifier: grant.verifier,
      grant_type: 'authorization_code',
      redirect_uri: grant.redirect,
      ...clientFields(provider),
    });
    // A link without both tokens could never sync: refuse it now rather than store it.
    if (!answer || !textOf(answer.access_token)) throw new Error('The sign-in answer carries no access token');
    if (!textOf(answer.refresh_token)) throw new Error('The sign-in answer carries no refresh token');
    return { access_token: answer.access_token, refresh_token: answer.refresh_token, expires_at: expiryOf(answer, now()) };
  }

  async function refreshToken(key) {
    const provider = providers[key];
    const stored = await tokens.getTokens(key);
    if (!provider || !stored || !stored.refresh_token) throw new Error('Not linked');
    const answer = await tokenRequest(provider, {
      client_id: provider.clientId,
      refresh_token: stored.refresh_token,
      grant_type: 'refresh_token',
      ...clientFields(provider),
    });
    if (!answer || !textOf(answer.access_token)) throw new Error('The token refresh answer carries no access token');
    const renewed = {
      ...stored,
      access_token: answer.access_token,
      expires_at: expiryOf(answer, now()),
      refresh_token: textOf(answer.refresh_token) || stored.refresh_token,
    };
    await tokens.saveTokens(key, renewed);
    return renewed;
  }

  async function validToken(key) {
    let record = await tokens.getTokens(key);
    if (!record) throw new Error('Not linked');
    if (now() > (Number(record.expires_at) || 0) - REFRESH_MARGIN_MS) record = await refreshToken(key);
    return record.access_token;
  }

  return { authorize, tokenRequest, exchangeCode, refreshToken, validToken };
}
