// Which page requests go to the host's HTTP service: every remote http or https request. Requests to
// the page's own assets, blob: and data: addresses, and the loopback host stay with the page's fetch.
const LOCAL_HOSTS = ['localhost', '127.0.0.1', 'app', 'app.localhost'];

export function requestUrl(input) {
  if (typeof input === 'string') return input;
  if (input && typeof input.url === 'string') return input.url;
  if (input instanceof URL) return input.href;
  return '';
}

export function routesToHost(url) {
  const scheme = /^https?:\/\//i.exec(url);
  if (!scheme) return false;
  const rest = url.slice(scheme[0].length).toLowerCase();
  for (const host of LOCAL_HOSTS) {
    if (rest.startsWith(host)) {
      const next = rest.charAt(host.length);
      if (next === '' || next === ':' || next === '/') return false;
    }
  }
  return true;
}

export function installFetchRouting(target, nativeFetch) {
  const pageFetch = target.fetch.bind(target);
  target.fetch = (input, init) =>
    routesToHost(requestUrl(input)) ? nativeFetch(input, init) : pageFetch(input, init);
  return pageFetch;
}
