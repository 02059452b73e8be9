// Small element builders for the organising controls of the library window (folders, subjects,
// reading list, reading status). Every text is set as text, never as markup.

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

export function button(className, label, tip) {
  const btn = el('button', className, label);
  btn.type = 'button';
  if (tip) btn.title = tip;
  return btn;
}

/** Binds a click that stays on the control: it never reaches the card or section below. */
export function onOwnClick(node, handler) {
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    event.preventDefault();
    handler(event);
  });
  return node;
}
