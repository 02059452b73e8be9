// Small element helpers: every text from the book goes in as text, never as markup.
export { byId, el } from '../shell/dom.js';

export function setShown(node, shown) {
  if (node) node.style.display = shown ? '' : 'none';
}

/** Calls an operation of a later subsystem by its page name; nothing while it is not there. */
export function callPageOperation(name, ...args) {
  const operation = globalThis.window?.[name];
  if (typeof operation === 'function') operation(...args);
}

/** Makes a clickable row answer the keyboard like a button. */
export function makeActivatable(node, action) {
  node.tabIndex = 0;
  node.setAttribute('role', 'button');
  node.addEventListener('click', action);
  node.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      action();
    }
  });
}
