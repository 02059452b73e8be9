// The base address of a remote service. Release runs use the built-in https address; tests run
// fake services and the host, from its environment, hands their addresses to the page as a frozen
// map (`window.__TAVRO_SERVICE_BASE_URLS__`, name → base address without a trailing "/") that is
// defined before any page script runs, so nothing in the page can set or change it.

export const SERVICE_BASE_URLS_GLOBAL = '__TAVRO_SERVICE_BASE_URLS__';

/** The override for `name` when the host gave one, else `releaseBase`. */
export function serviceBaseUrl(name, releaseBase, target = globalThis) {
  const overrides = target?.[SERVICE_BASE_URLS_GLOBAL];
  const value = overrides && Object.hasOwn(overrides, name) ? overrides[name] : undefined;
  return typeof value === 'string' && /^https?:\/\/[^/]/i.test(value) ? value.replace(/\/+$/, '') : releaseBase;
}
