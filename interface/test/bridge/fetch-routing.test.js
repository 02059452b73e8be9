import { test } from 'node:test';
import assert from 'node:assert/strict';
import { routesToHost, requestUrl, installFetchRouting } from '../../src/bridge/fetch-routing.js';

test('http and https requests go to the host, loopback ones included; the page\'s own stay with the page', () => {
  const cases = [
    ['https://gutendex.com/books/?search=austen', true],
    ['HTTPS://export.arxiv.org/api/query', true],
    ['http://example.org', true],
    ['http://127.0.0.2:8080/x', true],
    ['http://localhostile.example/', true],
    ['http://127.0.0.1:5173/api', true],
    ['http://127.0.0.1', true],
    ['http://localhost/x', true],
    ['http://[::1]:9/x', true],
    ['https://app/index.html', false],
    ['/assets/engine.wasm', false],
    ['blob:tavro://app/1234', false],
    ['data:text/plain,hi', false],
    ['tavro://app/index.html', false],
    ['', false],
  ];
  for (const [url, remote] of cases) assert.equal(routesToHost(url), remote, url);
});

test('the request address is taken from a string, a request-like object or a URL', () => {
  assert.equal(requestUrl('https://a.example/'), 'https://a.example/');
  assert.equal(requestUrl({ url: 'https://b.example/' }), 'https://b.example/');
  assert.equal(requestUrl(new URL('https://c.example/')), 'https://c.example/');
  assert.equal(requestUrl(42), '');
});

test('installed routing sends each request to the right fetch with both arguments', async () => {
  const calls = [];
  const target = { fetch: (...args) => calls.push(['page', ...args]) };
  installFetchRouting(target, (...args) => calls.push(['native', ...args]));
  const init = { method: 'POST' };
  await target.fetch('https://remote.example/', init);
  await target.fetch('/index.html');
  assert.deepEqual(calls, [
    ['native', 'https://remote.example/', init],
    ['page', '/index.html', undefined],
  ]);
});
