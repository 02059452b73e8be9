import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bestOccurrence, firstMatchIn, passageAround } from '../../app/search/reveal-hit.js';

test('the occurrence whose surroundings agree with the hit is chosen', () => {
  const candidates = [
    { before: 'the first time Queequeg ', after: ' came in' },
    { before: 'and then said ', after: ' quietly to the' },
    { before: 'when harpooneer ', after: ' threw it' },
  ];
  assert.equal(bestOccurrence(candidates, { before: 'And then  said ', after: ' quietly to the mate' }), 1);
  assert.equal(bestOccurrence(candidates, { before: 'the harpooneer ', after: ' threw' }), 2);
  assert.equal(bestOccurrence([{ before: '', after: '' }], {}), 0);
});

test('a sentence gives its first match and the text around it', () => {
  assert.deepEqual(firstMatchIn('He took the Harpoon and the harpoons.', /\bharpoons?\b/gi), {
    needle: 'Harpoon',
    passage: { before: 'He took the ', after: ' and the harpoons.' },
  });
  assert.equal(firstMatchIn('Nothing here.', /whale/i), null);
  assert.deepEqual(passageAround('abcdefghij', 4, 6), { before: 'abcd', after: 'ghij' });
});
