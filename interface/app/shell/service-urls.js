// The base address of a remote service. Release runs use the built-in https address; tests run
// fake services on this machine, and the host, from its environment, hands their addresses to the
// page as a frozen map (`window.__TAVRO_TEST_SERVICE_URLS__`, name → base address without a trailing
// "/") defined before any page script runs, so nothing in the page can set or change it. The
// cloud-sync script reads the same map (src/bridge/service-urls.js).

export const SERVICE_BASE_URLS_GLOBAL = '__TAVRO_TEST_SERVICE_URLS__';

/** The override for `name` when the host gave one, else `releaseBase`. */
export function serviceBaseUrl(name, releaseBase, target = globalThis) {
  const overrides = target?.[SERVICE_BASE_URLS_GLOBAL];
  const value = overrides && Object.hasOwn(overrides, name) ? overrides[name] : undefined;
  return typeof value === 'string' && /^https?:\/\/[^/]/i.test(value) ? value.replace(/\/+$/, '') : releaseBase;
}
