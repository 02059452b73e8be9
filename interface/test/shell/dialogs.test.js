import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from './support/page.js';
import { showConfirm, showInlineInput } from '../../app/shell/dialogs.js';

let document;
let window;

beforeEach(() => {
  ({ document, window } = installPage());
  mock.timers.enable({ apis: ['setTimeout'] });
});

afterEach(() => {
  mock.timers.reset();
  removePage();
});

const buttons = (layer) => [...layer.querySelectorAll('button')];
const byText = (layer, text) => buttons(layer).find((b) => b.textContent === text);
const key = (target, keyName) => {
  const event = new window.KeyboardEvent('keydown', { key: keyName, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
};

test('showConfirm runs its callback only on confirmation', () => {
  let confirmed = 0;
  const layer = showConfirm('Delete this book?', () => confirmed++);
  assert.equal(document.activeElement, byText(layer, 'Cancel'), 'the cancel button takes the focus');
  byText(layer, 'Cancel').click();
  assert.equal(confirmed, 0);
  assert.equal(document.getElementById('confirm-dialog'), null, 'cancel removes the dialog');

  const again = showConfirm('Delete this book?', () => confirmed++, { confirmLabel: 'Delete', cancelLabel: 'Keep' });
  assert.ok(byText(again, 'Keep'));
  byText(again, 'Delete').click();
  assert.equal(confirmed, 1);
  assert.equal(document.getElementById('confirm-dialog'), null);
});

test('showConfirm: a click beside the box cancels; Escape does not close it', () => {
  let confirmed = false;
  const layer = showConfirm('Clear all?', () => (confirmed = true), { destructive: true });
  assert.ok(byText(layer, 'Confirm').classList.contains('modal-btn-destructive'), 'destructive confirm is rose');
  key(layer, 'Escape');
  assert.ok(layer.isConnected, 'Escape leaves the dialog open');
  layer.querySelector('.dialog-box').click();
  assert.ok(layer.isConnected, 'a click inside the box does nothing');
  layer.click();
  assert.ok(!layer.isConnected);
  assert.equal(confirmed, false);
});

test('showConfirm: a second request replaces the first, whose callback never runs', () => {
  const ran = [];
  showConfirm('First?', () => ran.push('first'));
  const second = showConfirm('Second?', () => ran.push('second'));
  assert.equal(document.querySelectorAll('#confirm-dialog').length, 1);
  byText(second, 'Confirm').click();
  assert.deepEqual(ran, ['second']);
});

test('showConfirm keeps the message as text with its line breaks', () => {
  const layer = showConfirm('Remove <b>"Moby"</b>?\nIts notes stay.', () => {});
  const message = layer.querySelector('.dialog-message');
  assert.equal(message.textContent, 'Remove <b>"Moby"</b>?\nIts notes stay.');
  assert.equal(message.querySelector('b'), null);
});

test('showInlineInput: the default text is selected on focus and Save passes it unchanged', () => {
  let answer = null;
  const layer = showInlineInput('Name this bookmark:', 'Chapter 3', (value) => (answer = value));
  const field = layer.querySelector('input');
  assert.equal(field.value, 'Chapter 3');
  mock.timers.tick(30);
  assert.equal(document.activeElement, field, 'the field takes the focus 30 ms after opening');
  assert.equal(field.selectionStart, 0);
  assert.equal(field.selectionEnd, 'Chapter 3'.length);
  byText(layer, 'Save').click();
  assert.equal(answer, 'Chapter 3');
  assert.equal(document.getElementById('inline-input-dialog'), null);
});

test('showInlineInput: Enter saves the trimmed text, also when it is empty', () => {
  const answers = [];
  let layer = showInlineInput('Add a note:', '', (v) => answers.push(v));
  let field = layer.querySelector('input');
  field.value = '   a thought  ';
  const enter = key(field, 'Enter');
  assert.ok(enter.defaultPrevented);
  layer = showInlineInput('Add a note:', '', (v) => answers.push(v));
  field = layer.querySelector('input');
  field.value = '    ';
  key(field, 'Enter');
  assert.deepEqual(answers, ['a thought', '']);
});

test('showInlineInput: Cancel, Escape and a click beside the box close it without a call', () => {
  let calls = 0;
  const onConfirm = () => calls++;
  let layer = showInlineInput('Go to page:', '4', onConfirm);
  byText(layer, 'Cancel').click();
  layer = showInlineInput('Go to page:', '4', onConfirm);
  key(layer.querySelector('input'), 'Escape');
  assert.ok(!layer.isConnected);
  layer = showInlineInput('Go to page:', '4', onConfirm);
  layer.click();
  assert.ok(!layer.isConnected);
  assert.equal(calls, 0);
});

test('showInlineInput: a second request replaces the first', () => {
  const ran = [];
  showInlineInput('First:', 'a', (v) => ran.push(`first ${v}`));
  const second = showInlineInput('Second:', 'b', (v) => ran.push(`second ${v}`));
  assert.equal(document.querySelectorAll('#inline-input-dialog').length, 1);
  byText(second, 'Save').click();
  assert.deepEqual(ran, ['second b']);
  assert.equal(second.querySelector('label').textContent, 'Second:');
});
