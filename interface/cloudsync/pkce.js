// PKCE (RFC 7636, method S256) and the random texts of the sign-in.
export function b64url(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function randString(n, random = globalThis.crypto) {
  const bytes = new Uint8Array(n);
  random.getRandomValues(bytes);
  return b64url(bytes);
}

export async function pkceChallenge(verifier, subtle = globalThis.crypto.subtle) {
  const digest = await subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return b64url(new Uint8Array(digest));
}
