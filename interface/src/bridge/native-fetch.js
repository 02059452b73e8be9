// The page's fetch, carried out by the host's HTTP service: same arguments, a standard Response back.
import { requestUrl } from './fetch-routing.js';

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

async function bodyBytes(body) {
  if (body == null) return null;
  if (typeof body === 'string') return new TextEncoder().encode(body);
  if (body instanceof URLSearchParams) return new TextEncoder().encode(body.toString());
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  if (typeof Blob !== 'undefined' && body instanceof Blob) return new Uint8Array(await body.arrayBuffer());
  throw new TypeError('This kind of request body cannot be sent');
}

function headerPairs(...sources) {
  const merged = new Headers();
  for (const source of sources) {
    if (!source) continue;
    new Headers(source).forEach((value, name) => merged.set(name, value));
  }
  return [...merged.entries()];
}

export function createNativeFetch(service) {
  return async function nativeFetch(input, init = {}) {
    const isRequest = typeof Request !== 'undefined' && input instanceof Request;
    const method = (init.method || (isRequest ? input.method : 'GET')).toUpperCase();
    let body = init.body;
    if (body === undefined && isRequest && method !== 'GET' && method !== 'HEAD') body = await input.arrayBuffer();
    const headers = headerPairs(isRequest ? input.headers : null, init.headers);
    if (init.body instanceof URLSearchParams && !headers.some(([name]) => name === 'content-type')) {
      headers.push(['content-type', 'application/x-www-form-urlencoded;charset=UTF-8']);
    }
    const args = { method, url: requestUrl(input), headers };
    // A request may ask the host for a longer (or shorter) time than its default, e.g. a whole book.
    if (Number.isInteger(init.timeoutMs) && init.timeoutMs > 0) args.timeoutMs = init.timeoutMs;
    // The largest body the caller takes: the host stops reading beyond it and fails the request.
    if (Number.isInteger(init.maxBytes) && init.maxBytes >= 0) args.maxBytes = init.maxBytes;
    const bytes = await bodyBytes(body);
    if (bytes) args.body = bytes;

    let answer;
    try {
      answer = await service('http', 'fetch', args);
    } catch (error) {
      throw new TypeError(typeof error === 'string' ? error : 'network request failed');
    }
    const response = new Response(NULL_BODY_STATUSES.has(answer.status) ? null : answer.body, {
      status: answer.status,
      statusText: answer.statusText || '',
      headers: answer.headers,
    });
    Object.defineProperty(response, 'url', { value: answer.url || args.url });
    return response;
  };
}
