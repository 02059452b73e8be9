// Operations of subsystems built after the library store (the library window, the menu, the
// catalogue) are reached by their page-global names, so this subsystem works before they exist:
// a name that is not defined yet is simply left out.

export function callPageOperation(name, ...args) {
  const operation = globalThis[name];
  if (typeof operation !== 'function') return undefined;
  try {
    return operation(...args);
  } catch (err) {
    console.warn(`${name} failed:`, err);
    return undefined;
  }
}

/** The text of a failure: its message, else the rejected value itself (bridge failures are text). */
export function failureText(err) {
  if (err && typeof err === 'object' && typeof err.message === 'string') return err.message;
  return err === undefined || err === null ? '' : String(err);
}

export const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
