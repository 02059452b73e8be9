// The HTTP service's page functions, the `http` namespace: a fetch-like function whose request the
// host makes (any http or https address; other schemes are refused by the host), answered with a
// standard Response once the whole body is in, and the cancels of a request in flight by its id.
// Every fetch carries an id ("rid": `init.requestId` when the caller names one, else a random one);
// aborting `init.signal` cancels the request in the host and rejects with the signal's reason, as
// the page's fetch does.
'use strict';

const web = window.__TAVRO_INTERNALS__;
if (web) {
  const NULL_BODY_STATUSES = [101, 103, 204, 205, 304];

  async function requestBody(body) {
    if (body === undefined || body === null) return undefined;
    if (typeof body === 'string') return body;
    if (body instanceof URLSearchParams) return body.toString();
    if (body instanceof ArrayBuffer) return new Uint8Array(body);
    if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
    if (body instanceof Blob) return new Uint8Array(await body.arrayBuffer());
    throw new TypeError('This kind of request body cannot be sent');
  }

  // Random, so that a request still running from an earlier load of the page never holds the id.
  function newRequestId() {
    const [high, low] = crypto.getRandomValues(new Uint32Array(2));
    return (high & 0x1fffff) * 2 ** 32 + low;
  }

  const cancel = (operation, rid) => web.service('http', operation, { rid });

  web.addNamespace('http', {
    async fetch(input, init = {}) {
      const signal = init.signal || (input instanceof Request ? input.signal : null);
      if (signal && signal.aborted) throw signal.reason;
      const request = input instanceof Request ? input : null;
      const url = request ? request.url : String(input);
      const method = String(init.method || (request ? request.method : 'GET')).toUpperCase();
      const headers = new Headers(request ? request.headers : undefined);
      new Headers(init.headers).forEach((value, name) => headers.set(name, value));
      const args = { method, url, headers: [...headers.entries()] };
      const body = await requestBody(init.body);
      if (body !== undefined) args.body = body;
      if (Number.isInteger(init.timeoutMs) && init.timeoutMs > 0) args.timeoutMs = init.timeoutMs;
      args.rid = init.requestId ?? newRequestId();
      if (signal && signal.aborted) throw signal.reason; // aborted while the body was being read
      const sent = web.service('http', 'fetch', args);
      let answer;
      if (!signal) {
        answer = await sent;
      } else {
        let onAbort;
        const aborted = new Promise((_, reject) => {
          onAbort = () => {
            cancel('fetch_cancel', args.rid).catch(() => {});
            reject(signal.reason);
          };
          signal.addEventListener('abort', onAbort, { once: true });
        });
        sent.catch(() => {}); // its failure after an abort is the cancel's own
        try {
          answer = await Promise.race([sent, aborted]);
        } finally {
          signal.removeEventListener('abort', onAbort);
        }
      }
      const response = new Response(NULL_BODY_STATUSES.includes(answer.status) ? null : answer.body, {
        status: answer.status,
        statusText: answer.statusText || '',
        headers: answer.headers,
      });
      Object.defineProperty(response, 'url', { value: answer.url || url });
      return response;
    },
    // Both answer null, also when the request has already finished.
    cancel: (rid) => cancel('fetch_cancel', rid),
    cancelBody: (rid) => cancel('fetch_cancel_body', rid),
  });
}
