// The confirm dialog and the one-line text-input dialog. Both are built when asked for, never block
// the script (the answer arrives through a callback), and a new request replaces an open one of the
// same kind, whose callback then never runs. Every text given here is set as text, never as markup.
// Closing gives the focus back to the element that held it when the dialog opened.

import { giveFocusBack } from './focus.js';

export const CONFIRM_DIALOG_ID = 'confirm-dialog';
export const INLINE_INPUT_DIALOG_ID = 'inline-input-dialog';
const INPUT_FOCUS_DELAY_MS = 30;

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function button(label, className) {
  const btn = element('button', `modal-btn ${className}`, label);
  btn.type = 'button';
  return btn;
}

// A layer over the whole window with a centred box; a click on the layer beside the box closes it.
function buildLayer(id, layerClass, boxClass, onOutsideClick) {
  document.getElementById(id)?.remove();
  const layer = element('div', `dialog-layer ${layerClass}`);
  layer.id = id;
  layer.setAttribute('role', 'dialog');
  layer.setAttribute('aria-modal', 'true');
  const box = element('div', `dialog-box ${boxClass}`);
  layer.appendChild(box);
  layer.addEventListener('click', (event) => {
    if (event.target === layer) onOutsideClick();
  });
  return { layer, box };
}

/**
 * Asks the user to confirm `message`. `onConfirm` runs (with no argument) only on confirmation.
 * Options: `confirmLabel` ("Confirm"), `cancelLabel` ("Cancel"), `destructive` (rose button).
 * The cancel button takes the focus, so Enter on an untouched dialog cancels; Escape does nothing.
 */
export function showConfirm(message, onConfirm, opts = {}) {
  const { cancelLabel = 'Cancel', confirmLabel = 'Confirm', destructive = false } = opts ?? {};
  const opener = document.activeElement;
  const close = () => {
    layer.remove();
    giveFocusBack(opener);
  };
  const { layer, box } = buildLayer(CONFIRM_DIALOG_ID, 'confirm-layer', 'confirm-box', close);
  const text = element('div', 'dialog-message', message === undefined || message === null ? '' : String(message));
  const actions = element('div', 'dialog-actions');
  const cancel = button(cancelLabel, 'modal-btn-secondary');
  const confirm = button(confirmLabel, destructive ? 'modal-btn-primary modal-btn-destructive' : 'modal-btn-primary');
  cancel.addEventListener('click', close);
  confirm.addEventListener('click', () => {
    close();
    if (typeof onConfirm === 'function') onConfirm();
  });
  actions.append(cancel, confirm);
  box.append(text, actions);
  document.body.appendChild(layer);
  cancel.focus();
  return layer;
}

/**
 * Asks for one line of text, preset to `defaultVal`. `onConfirm(value)` receives the text trimmed
 * (possibly empty) and runs only on Save or Enter; Cancel, Escape and a click beside the box close
 * the dialog without a call.
 */
export function showInlineInput(promptText, defaultVal, onConfirm) {
  const opener = document.activeElement;
  const close = () => {
    layer.remove();
    giveFocusBack(opener);
  };
  const { layer, box } = buildLayer(INLINE_INPUT_DIALOG_ID, 'input-layer', 'input-box', close);
  const label = element('label', 'dialog-prompt', promptText === undefined || promptText === null ? '' : String(promptText));
  const field = element('input', 'dialog-field');
  field.type = 'text';
  field.value = defaultVal === undefined || defaultVal === null ? '' : String(defaultVal);
  field.setAttribute('aria-label', label.textContent);
  const actions = element('div', 'dialog-actions');
  const cancel = button('Cancel', 'modal-btn-secondary');
  const save = button('Save', 'modal-btn-primary');

  const submit = () => {
    const value = field.value.trim();
    close();
    if (typeof onConfirm === 'function') onConfirm(value);
  };
  field.addEventListener('focus', () => field.select());
  field.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      submit();
    } else if (event.key === 'Escape') {
      close();
    }
  });
  cancel.addEventListener('click', close);
  save.addEventListener('click', submit);

  actions.append(cancel, save);
  box.append(label, field, actions);
  document.body.appendChild(layer);
  setTimeout(() => {
    if (layer.isConnected) field.focus();
  }, INPUT_FOCUS_DELAY_MS);
  return layer;
}
