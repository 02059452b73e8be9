import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Window } from 'happy-dom';
import { CHUNK_CLASS, CHUNK_TEXT_LENGTH, placeBookNodes } from '../../../app/documents/markup/markup-placing.js';

test('a long book is placed whole, in its order, a run per task', async () => {
  const window = new Window({ url: 'http://localhost/' });
  const doc = window.document;
  const book = Array.from({ length: 600 }, (_, i) => `<p id="p${i}">Paragraph ${i} ${'word '.repeat(60)}</p>`).join('');
  const source = new window.DOMParser().parseFromString(`<body>${book}<div>${'<p>inside</p>'.repeat(300)}${'x'.repeat(CHUNK_TEXT_LENGTH)}</div></body>`, 'text/html');
  const expected = source.body.innerHTML;
  const frame = doc.createElement('div');
  doc.body.append(frame);
  const added = [];
  const runs = [];
  const placed = await placeBookNodes(frame, Array.from(source.body.childNodes), {
    collector: { add: (node) => added.push(node) },
    progress: (length) => runs.push(length),
  });
  assert.equal(placed, true);
  const shown = frame.cloneNode(true);
  for (const wrapper of Array.from(shown.querySelectorAll(`.${CHUNK_CLASS}`))) wrapper.replaceWith(...wrapper.childNodes);
  assert.equal(shown.innerHTML, expected, 'the same markup in the same order');
  assert.equal(added.length, 601, 'each top-level node went to the text once');
  assert.ok(runs.length > 2, `placed in ${runs.length} runs`);
  assert.ok(frame.firstElementChild.id === 'p0', 'the frame begins with the book’s first block');
  // A newer open stops the placing.
  const again = new window.DOMParser().parseFromString(`<body>${book}</body>`, 'text/html');
  assert.equal(await placeBookNodes(doc.createElement('div'), Array.from(again.body.childNodes), { isCurrent: () => false }), false);
  await window.happyDOM.close();
});

