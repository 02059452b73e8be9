// Small element helpers: every text from a book goes in as text, never as markup.
export { byId, el } from '../shell/dom.js';

/** Makes a clickable entry answer Enter like a button. */
export function activatable(node, action) {
  node.tabIndex = 0;
  node.setAttribute('role', 'button');
  node.addEventListener('click', action);
  node.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      action();
    }
  });
  return node;
}

/** A modal's backdrop closes it when the click lands outside its panel. */
export function closeOnBackdrop(overlay, close) {
  overlay.addEventListener('click', (event) => {
    if (event.target === overlay) close();
  });
}
