// The base address of a remote service. Test runs point services at fake servers on this machine:
// the host publishes those addresses, read-only, as `window.__TAVRO_TEST_SERVICE_URLS__` (service name
// → base URL without a trailing "/") when its environment asks for it; the page can neither set nor
// change them. Without an entry the real address is used.
export function serviceBase(name, realBase, target = globalThis) {
  const overrides = target && target.__TAVRO_TEST_SERVICE_URLS__;
  const base = overrides && Object.prototype.hasOwnProperty.call(overrides, name) ? overrides[name] : '';
  return typeof base === 'string' && base ? base : realBase;
}

// Whether the host points the named service at a test server.
export function serviceOverridden(name, target = globalThis) {
  return serviceBase(name, '', target) !== '';
}
