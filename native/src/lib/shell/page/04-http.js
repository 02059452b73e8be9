// The HTTP service's page function, the `http` namespace: a fetch-like function whose request the
// host makes (any http or https address; other schemes are refused by the host), answered with a
// standard Response.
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

  web.addNamespace('http', {
    async fetch(input, init = {}) {
      const request = input instanceof Request ? input : null;
      const url = request ? request.url : String(input);
      const method = String(init.method || (request ? request.method : 'GET')).toUpperCase();
      const headers = new Headers(request ? request.headers : undefined);
      new Headers(init.headers).forEach((value, name) => headers.set(name, value));
      const args = { method, url, headers: [...headers.entries()] };
      const body = await requestBody(init.body);
      if (body !== undefined) args.body = body;
      if (Number.isInteger(init.timeoutMs) && init.timeoutMs > 0) args.timeoutMs = init.timeoutMs;
      const answer = await web.service('http', 'fetch', args);
      const response = new Response(NULL_BODY_STATUSES.includes(answer.status) ? null : answer.body, {
        status: answer.status,
        statusText: answer.statusText || '',
        headers: answer.headers,
      });
      Object.defineProperty(response, 'url', { value: answer.url || url });
      return response;
    },
  });
}
