// Small element builders; every text from a remote service is set as text.
import { el } from '../shell/dom.js';

export { el };

export function button(className, label, onClick, title = '') {
  const node = el('button', className, label);
  node.type = 'button';
  if (title) node.title = title;
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    onClick(node);
  });
  return node;
}

export function markOnly(container, marked) {
  if (!container) return;
  for (const pill of container.querySelectorAll('.gb-pill, .research-src-btn')) pill.classList.toggle('active', pill === marked);
}
