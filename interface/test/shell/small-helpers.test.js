import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { debounce } from '../../app/shell/debounce.js';
import { showFirstRunTip, FIRST_RUN_TIP } from '../../app/shell/tip.js';
import { publishNames, PUBLISHED_NAMES } from '../../app/publish.js';
import { memoryStorage } from './support/page.js';

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

test('debounce runs only the last call of a burst, ms after it, with its arguments and receiver', () => {
  const runs = [];
  const owner = {
    name: 'owner',
    save: debounce(function (page) {
      runs.push([this.name, page]);
    }, 250),
  };
  owner.save(1);
  mock.timers.tick(200);
  owner.save(2);
  mock.timers.tick(249);
  assert.deepEqual(runs, [], 'nothing runs at the leading edge or before the wait is over');
  mock.timers.tick(1);
  assert.deepEqual(runs, [['owner', 2]]);
  mock.timers.tick(1000);
  assert.equal(runs.length, 1);
});

test('the first-run tip shows once per installation', () => {
  const storage = memoryStorage();
  const shown = [];
  assert.equal(showFirstRunTip({ storage, show: (m) => shown.push(m) }), true);
  assert.equal(storage.map.get('tavro_seen'), '1');
  assert.equal(showFirstRunTip({ storage, show: (m) => shown.push(m) }), false);
  assert.deepEqual(shown, ['Tip: Ctrl+F to search · Arrow keys to navigate · Esc for reading mode']);
  assert.equal(FIRST_RUN_TIP, shown[0]);
});

test('published names cannot be replaced by a wrapper', () => {
  const target = {};
  publishNames(target);
  assert.equal(target.notify, PUBLISHED_NAMES.notify);
  assert.throws(() => {
    'use strict';
    target.updateStatus = () => {};
  }, TypeError);
  assert.equal(target.updateStatus, PUBLISHED_NAMES.updateStatus);
});
