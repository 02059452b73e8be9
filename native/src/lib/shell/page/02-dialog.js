// The dialog service's page functions: alert shows a native message box and returns at once; confirm
// returns a promise of the user's answer from a native confirmation box.
'use strict';

const dialogs = window.__TAVRO_INTERNALS__;
if (dialogs) {
  window.alert = (message) => {
    dialogs.service('dialog', 'message', { message: String(message ?? '') }).catch(() => {});
  };
  window.confirm = (message) =>
    dialogs.service('dialog', 'message', { message: String(message ?? ''), buttons: 'ok-cancel' }).catch(() => false);
}
