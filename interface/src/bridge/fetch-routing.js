// Which page requests go to the host's HTTP service: every http or https request but those to the
// shell's own host names. Requests to the page's own assets and blob: and data: addresses stay with
// the page's fetch. Loopback addresses go to the host too, which refuses them (and every other
// address on this machine or the local network) unless a test setting names them; the page's own
// policy refuses them to the page's fetch, so a page script cannot read another local service.
const LOCAL_HOSTS = ['app', 'app.localhost'];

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
