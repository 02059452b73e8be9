// Calls into the shell's namespaces from the page: `body` runs with `ns` bound to the shell's
// object, and `outcome(promise)` settles to { value } or { error } with the rejection's text.
import { inPage } from './harness.js';

export function inNamespaces(driver, body, ...args) {
  return inPage(
    driver,
    `const ns = window.__TAVRO_INTERNALS__;
     const outcome = (promise) => Promise.resolve().then(() => promise).then(
       (value) => ({ value }), (error) => ({ error: typeof error === 'string' ? error : String(error && error.message || error) }));
     ${body}`,
    ...args,
  );
}
