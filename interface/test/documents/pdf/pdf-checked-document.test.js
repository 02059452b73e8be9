import { test } from 'node:test';
import assert from 'node:assert/strict';
import { claimChecked, holdChecked, offerChecked, releaseChecked, stillWanted } from '../../../app/documents/pdf/pdf-checked-document.js';

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
function fakeDoc() {
  return { destroyed: 0, destroy() { this.destroyed += 1; } };
}

test('the checked document goes to the load of the same bytes, in the same turn, exactly once', async () => {
  const bytes = new Uint8Array([1]);
  const doc = fakeDoc();
  const held = holdChecked(bytes, doc);
  offerChecked(held);
  assert.equal(claimChecked(new Uint8Array([1]), () => true), null, 'other bytes, even equal ones, get nothing');
  let current = true;
  const claimed = claimChecked(bytes, () => current);
  assert.equal(claimed.doc, doc);
  assert.equal(claimChecked(bytes, () => true), null, 'claimed once');
  await nextTurn();
  assert.equal(doc.destroyed, 0, 'the claimed document is the load\u2019s to free');
  assert.equal(stillWanted(claimed), true);
  current = false;
  assert.equal(stillWanted(claimed), false, 'its reading stops with the open that claimed it');
});

test('a checked document is freed when refused, when nobody claims it, or when a newer check holds one', async () => {
  const refused = holdChecked(new Uint8Array(1), fakeDoc());
  releaseChecked(refused);
  releaseChecked(refused);
  assert.equal(refused.doc.destroyed, 1);
  assert.equal(stillWanted(refused), false);

  const unclaimed = holdChecked(new Uint8Array(1), fakeDoc());
  offerChecked(unclaimed);
  await nextTurn();
  assert.equal(unclaimed.doc.destroyed, 1);
  assert.equal(claimChecked(unclaimed.bytes, () => true), null);

  const older = holdChecked(new Uint8Array(1), fakeDoc());
  offerChecked(older);
  const newer = holdChecked(new Uint8Array(1), fakeDoc());
  assert.equal(older.doc.destroyed, 1);
  assert.equal(claimChecked(older.bytes, () => true), null);
  assert.equal(claimChecked(newer.bytes, () => true), newer);
});
