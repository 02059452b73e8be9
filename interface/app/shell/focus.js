// Giving the keyboard focus back: a dialog or a menu returns it, when it closes, to the element
// that held it when it opened, so the keyboard goes on from there instead of from the page's top.

/** Focuses `node` again when it is still in the page (and is not the page's body). */
export function giveFocusBack(node) {
  if (node && node.isConnected && typeof node.focus === 'function' && node !== node.ownerDocument?.body) node.focus({ preventScroll: true });
}
