// The dialog service's page functions: the `dialog` namespace (message boxes, open and save
// dialogs), and the page's alert and confirm. alert shows a native message box and returns at once;
// confirm returns a promise of the native confirmation box's answer. Ask and confirm are the
// dialog's own operations, which the grants refuse: their promises reject with the refusal.
'use strict';

const dialogs = window.__TAVRO_INTERNALS__;
if (dialogs) {
  const call = (operation, args) => dialogs.service('dialog', operation, args);
  const box = (message, options) =>
    Object.assign({}, typeof options === 'string' ? { title: options } : options, { message: String(message ?? '') });
  dialogs.addNamespace('dialog', {
    message: (message, options) => call('message', box(message, options)),
    ask: (message, options) => call('ask', box(message, options)),
    confirm: (message, options) => call('confirm', box(message, options)),
    open: (options = {}) => call('open', options),
    save: (options = {}) => call('save', options),
  });
  window.alert = (message) => {
    call('message', box(message)).catch(() => {});
  };
  window.confirm = (message) => call('confirm', box(message));
}
