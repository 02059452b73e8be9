// Small element helpers shared by the subsystems: every text from a book, a record or a remote
// service goes in as text, never as markup.

export function byId(id) {
  return globalThis.document?.getElementById(id) ?? null;
}

export function el(tag, className, text) {
  const node = globalThis.document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}
