import test from 'node:test';
import assert from 'node:assert/strict';
import { sentenceHits, splitIntoParts } from '../../app/search/sentences.js';
import { createFullTextCopies, copyOfText, FULL_TEXT_LIMIT } from '../../app/search/full-text-copies.js';
import { openSqliteFile } from './sqlite-file.js';

test('the sentence rule: runs of at least 20 characters with their terminators', () => {
  const nineteen = 'x'.repeat(18) + 'q'; // 19 characters between two full stops
  const twenty = 'y'.repeat(19) + 'q';
  const text = `${nineteen}.${twenty}.\nA line\nfeed does not cut this sentence about q!?`;
  const hits = sentenceHits(text, 'q');
  assert.deepEqual(
    hits.map((h) => h.sent),
    [`${twenty}.`, 'A line\nfeed does not cut this sentence about q!?'],
  );
  assert.equal(hits[0].offset, 20);
  assert.equal(sentenceHits('Hi. Short one. Q?', 'q').length, 0);
});

test('parts end at sentence ends and join back into the text', () => {
  const text = 'Sentence number one is here. Another one follows it!! And a third? '.repeat(100);
  const parts = splitIntoParts(text, 200);
  assert.ok(parts.length > 10);
  assert.equal(parts.map((p) => p.text).join(''), text);
  for (const part of parts.slice(1)) assert.match(text[part.start - 1], /[.!?]/);
  // The sentence hits of the parts are those of the whole text.
  const whole = sentenceHits(text, 'third');
  const split = parts.flatMap((p) => sentenceHits(p.text, 'third', { base: p.start }));
  assert.deepEqual(split, whole);
});

test('copies in a real SQLite file: saved, read, prefixed, searched with 15 hits per book, deleted', async () => {
  const { db, close } = openSqliteFile();
  try {
    const copies = createFullTextCopies({ db: async () => db });
    const filler = 'The morning was grey and the road was long. ';
    const forty = Array.from({ length: 40 }, (_, i) => `Sentence ${i} mentions Darcy by name.`).join(' ');
    const bookA = `${filler.repeat(50)}${forty} ${filler.repeat(50)}`;
    const bookB = `${filler.repeat(30)}Only here is DARCY named. ${filler.repeat(5)}Darcy. ${filler}`;
    const bookC = filler.repeat(20);
    await copies.save('a', bookA);
    await copies.save('b', bookB);
    await copies.save('c', bookC);
    assert.equal(await copies.read('a'), bookA);
    assert.equal(await copies.readPrefix('b', 100), bookB.slice(0, 100));
    assert.equal(await copies.read('missing'), null);

    const found = await copies.search(['b', 'a', 'c'], 'darcy');
    assert.deepEqual([...found.keys()].sort(), ['a', 'b']);
    const a = found.get('a');
    assert.equal(a.hits.length, 15);
    assert.equal(a.total, bookA.length);
    assert.deepEqual(a.hits.map((h) => h.sent), Array.from({ length: 15 }, (_, i) => `Sentence ${i} mentions Darcy by name.`));
    for (const hit of a.hits) assert.equal(bookA.slice(hit.offset).trimStart().startsWith(hit.sent), true);
    // "Darcy." alone is a run shorter than 20 characters: never searched.
    assert.deepEqual(found.get('b').hits.map((h) => h.sent), ['Only here is DARCY named.']);

    // A shorter copy replaces a longer one without leaving its old tail behind.
    await copies.save('a', 'A short replacement text about Darcy.');
    assert.equal(await copies.read('a'), 'A short replacement text about Darcy.');
    await copies.delete('b');
    assert.equal(await copies.read('b'), null);
    assert.deepEqual((await copies.list()).sort(), ['a', 'c']);
  } finally {
    close();
  }
});

test('a book whose first matching parts hold only short runs is read on until it has hits', async () => {
  const { db, close } = openSqliteFile();
  try {
    const copies = createFullTextCopies({ db: async () => db });
    // Each part (about 1,000 characters) holds one too-short "Zed." before any real hit.
    const part = `${'Plain words without the name fill this sentence. '.repeat(20)}Zed. `;
    const text = part.repeat(20) + 'At last the name Zed is in a sentence.';
    await copies.save('z', text);
    const found = await copies.search(['z'], 'zed', { perBook: 3 });
    assert.deepEqual(found.get('z').hits.map((h) => h.sent), ['At last the name Zed is in a sentence.']);
  } finally {
    close();
  }
});

test('legacy copies in local storage move into the database once and their keys go', async () => {
  const { db, close } = openSqliteFile();
  try {
    const copies = createFullTextCopies({ db: async () => db });
    await copies.save('kept', 'The copy already in the database stays as it is.');
    const items = new Map([
      ['tavro_ft_old', 'An old copy of a book that lived in local storage.'],
      ['tavro_ft_kept', 'A stale copy that must not replace the database one.'],
      ['tavro_highlights', '[]'],
    ]);
    const storage = {
      get length() {
        return items.size;
      },
      key: (i) => [...items.keys()][i] ?? null,
      getItem: (k) => items.get(k) ?? null,
      removeItem: (k) => items.delete(k),
    };
    assert.equal(await copies.moveLegacyCopies(storage), 2);
    assert.deepEqual([...items.keys()], ['tavro_highlights']);
    assert.equal(await copies.read('old'), 'An old copy of a book that lived in local storage.');
    assert.equal(await copies.read('kept'), 'The copy already in the database stays as it is.');
    assert.equal(await copies.moveLegacyCopies(storage), 0);
  } finally {
    close();
  }
});

test('a copy keeps the first 500,000 characters', () => {
  assert.equal(copyOfText('x'.repeat(FULL_TEXT_LIMIT + 10)).length, FULL_TEXT_LIMIT);
  assert.equal(copyOfText(`${'x'.repeat(FULL_TEXT_LIMIT - 1)}😀`).length, FULL_TEXT_LIMIT - 1);
});
