// What holds the keyboard focus: fields that take typed text, and form controls whose own arrow
// keys must not also turn the page.

const TEXT_INPUT_TYPES = Object.freeze(['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number']);

/** Whether `element` takes typed text, so that plain and editing keys belong to it. */
export function isTextEntry(element) {
  if (!element || element.nodeType !== 1) return false;
  if (element.isContentEditable || element.closest?.('[contenteditable=""], [contenteditable="true"]')) return true;
  const tag = element.tagName;
  if (tag === 'TEXTAREA') return true;
  if (tag !== 'INPUT') return false;
  return TEXT_INPUT_TYPES.includes((element.getAttribute('type') || '').toLowerCase());
}

/**
 * Whether `element` is a form control (a field of any kind, a slider, a choice list) or editable
 * text, whose own arrow keys must not also turn the page. Buttons are not: after a click on the
 * toolbar's next-page button the arrows still turn pages.
 */
export function isFormControl(element) {
  if (!element || element.nodeType !== 1) return false;
  const tag = element.tagName;
  return tag === 'INPUT' || tag === 'SELECT' || isTextEntry(element);
}
