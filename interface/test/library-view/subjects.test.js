import { test } from 'node:test';
import assert from 'node:assert/strict';
import { memoryStorage } from '../shell/support/page.js';
import { SUBJECT_TAXONOMY, SUBJECT_KEYWORDS } from '../../app/library-view/subject-taxonomy.js';
import {
  recommendSubjects,
  recommendSubjectsForBook,
  countOccurrences,
  getSubjectList,
  saveSubjectList,
  applySubjectFilter,
  tagBook,
  addSubjectToBook,
  SUBJECTS_KEY,
} from '../../app/library-view/subjects.js';
import { pickerOffer, slotsText } from '../../app/library-view/subject-picker.js';
import { subjectUsage, deleteSubject, addToMasterList } from '../../app/library-view/subject-manager.js';

test('the taxonomy: 6 disciplines, 78 subjects; 52 of them with 7 to 12 lower-case keywords', () => {
  const subjects = Object.values(SUBJECT_TAXONOMY).flat();
  assert.deepEqual(Object.keys(SUBJECT_TAXONOMY), ['Humanities', 'Social Sciences', 'Sciences', 'Technology', 'Business', 'Personal']);
  assert.deepEqual(Object.values(SUBJECT_TAXONOMY).map((l) => l.length), [16, 16, 12, 10, 12, 12]);
  assert.equal(new Set(subjects).size, 78);
  const keyed = Object.keys(SUBJECT_KEYWORDS);
  assert.equal(keyed.length, 52);
  // Listed in taxonomy order, every one a subject of the taxonomy.
  assert.deepEqual(keyed, subjects.filter((s) => keyed.includes(s)));
  for (const [subject, words] of Object.entries(SUBJECT_KEYWORDS)) {
    assert.ok(words.length >= 7 && words.length <= 12, subject);
    assert.ok(words.every((w) => w === w.toLowerCase() && w.trim() === w), subject);
  }
  for (const without of ['Art History', 'Chemistry', 'Communication', 'Robotics']) assert.equal(SUBJECT_KEYWORDS[without], undefined);
});

test('suggestions for a few titles and texts', () => {
  const top = (title, text = '') => recommendSubjects(title, text).map((r) => `${r.subject}:${r.score}`);
  const cases = [
    // One hit in the title plus the title bonus.
    ['On Philosophy', '', ['Philosophy 101:16']],
    // Plain substrings: "story" inside "History" counts for Literature & Fiction.
    ['A History of Philosophy', '', ['Philosophy 101:16', 'Literature & Fiction:16']],
    ['Untitled notes', '', []],
    // Keywords twice in all: no suggestion; three times: suggested.
    ['Notes', 'the galaxy and the galaxy', []],
    ['Notes', 'galaxy galaxy galaxy', ['Cosmology:3']],
    // Repeated title hits all count; the bonus counts once.
    ['Poetry, poetry, poetry', '', ['Poetry & Verse:18']],
    // "ai" inside "said" counts; two hits of the phrase "deep learning" are not enough.
    ['Notes', 'deep learning deep learning; she said, said, said', ['Artificial Intelligence:3']],
  ];
  for (const [title, text, expected] of cases) assert.deepEqual(top(title, text), expected, title);

  const prose = 'The market price of grain rose with demand while supply fell; trade slowed and growth stalled into recession. '.repeat(3);
  const econ = recommendSubjects('Wealth of Nations', prose);
  assert.equal(econ[0].subject, 'Economics 101');
  assert.equal(econ[0].discipline, 'Social Sciences');

  // Nine candidates or more: the best eight, equal totals in taxonomy order.
  const many = recommendSubjects('x', 'philosophy ethics logic ideas ancient war politics culture novel '.repeat(3));
  assert.equal(many.length, 8);
  const subjects = Object.values(SUBJECT_TAXONOMY).flat();
  const ties = many.filter((r) => r.score === many.at(-1).score).map((r) => subjects.indexOf(r.subject));
  assert.deepEqual(ties, [...ties].sort((a, b) => a - b));
  assert.equal(countOccurrences('aaaa', 'aa'), 2);
});

test('suggestions for a record read its stored text, cut to 40,000 characters', async () => {
  const text = `${'x'.repeat(40000)} galaxy galaxy galaxy`;
  const read = [];
  const result = await recommendSubjectsForBook({ id: 'b1', name: 'file.pdf' }, { readText: async (id) => (read.push(id), text) });
  assert.deepEqual(read, ['b1']);
  assert.deepEqual(result, []);
  const failing = await recommendSubjectsForBook({ id: 'b2', title: 'On Philosophy' }, { readText: async () => Promise.reject(new Error('gone')) });
  assert.deepEqual(failing.map((r) => r.subject), ['Philosophy 101']);
});

test('the master list: each name once, at most 100, unreadable text is empty', () => {
  const storage = memoryStorage({ [SUBJECTS_KEY]: 'nope' });
  assert.deepEqual(getSubjectList(storage), []);
  assert.equal(saveSubjectList(['AI', 'ai', 'AI', ...Array.from({ length: 120 }, (_, i) => `s${i}`)], storage), true);
  const list = getSubjectList(storage);
  assert.equal(list.length, 100);
  assert.deepEqual(list.slice(0, 3), ['AI', 'ai', 's0']);
  assert.equal(saveSubjectList(['x'], memoryStorage({}, { failWrites: true })), false);
});

test('the subject filter keeps exact matches and never trips over odd records', () => {
  const books = [{ id: 1, subjects: ['AI'] }, { id: 2, subjects: 'AI' }, { id: 3 }, { id: 4, subjects: [null, 'ai'] }, null];
  assert.deepEqual(applySubjectFilter(books, 'AI').map((b) => b.id), [1]);
  assert.deepEqual(applySubjectFilter(books, 'ai').map((b) => b.id), [4]);
  assert.equal(applySubjectFilter(books, null).length, 5);
});

function fakeStore(records, { fail = false } = {}) {
  const rows = new Map(records.map((r) => [r.id, { ...r }]));
  const storage = memoryStorage();
  const log = [];
  return {
    rows,
    log,
    list: () => getSubjectList(storage),
    deps: {
      libGet: async (id) => (rows.has(id) ? { ...rows.get(id) } : null),
      libGetAll: async () => [...rows.values()],
      libUpdate: async (id, change) => {
        const next = await change(rows.has(id) ? { ...rows.get(id) } : null);
        if (!next) return null;
        if (fail) throw new Error('disk full');
        rows.set(id, next);
        return next;
      },
      readSubjects: () => getSubjectList(storage),
      writeSubjects: (list) => saveSubjectList(list, storage),
      notify: (t) => log.push(t),
      refresh: () => log.push('render'),
      afterChange: () => {},
    },
  };
}

test('tagging: trimmed, never twice, at most five, a failed write shows as failed', async () => {
  const s = fakeStore([{ id: 'a', subjects: ['One'] }, { id: 'full', subjects: ['1', '2', '3', '4', '5'] }]);
  assert.equal(await tagBook('a', '  AI ', s.deps), true);
  assert.equal(await tagBook('a', 'AI', s.deps), false);
  assert.equal(await tagBook('a', '', s.deps), false);
  assert.deepEqual(s.rows.get('a').subjects, ['One', 'AI']);
  assert.deepEqual(s.list(), ['AI']);
  assert.deepEqual(s.log, ['render', 'Subject "AI" added']);

  let picked = 0;
  await addSubjectToBook('full', { ...s.deps, pick: () => picked++ });
  assert.equal(picked, 0);
  assert.equal(s.log.at(-1), 'Maximum 5 subject tags per book');

  const refused = fakeStore([{ id: 'a', subjects: [] }], { fail: true });
  assert.equal(await tagBook('a', 'AI', refused.deps), false);
  assert.deepEqual(refused.rows.get('a').subjects, []);
  assert.deepEqual(refused.list(), []);
  assert.deepEqual(refused.log, ['Could not add subject "AI" — disk full']);
});

test('picker offer: recommendations and own subjects only without a query, Add from two characters', () => {
  const context = {
    carried: ['Mathematics'],
    recommendations: [{ subject: 'Mathematics' }, { subject: 'Physics 101' }],
    ownList: ['My own', 'Mathematics'],
  };
  const open = pickerOffer('', context);
  assert.deepEqual([open.add, open.recommended, open.own], [null, ['Physics 101'], ['My own']]);
  assert.equal(open.disciplines.find((d) => d.discipline === 'Sciences').subjects.some((s) => s.subject === 'Mathematics'), false);
  assert.equal(open.disciplines.find((d) => d.discipline === 'Sciences').subjects.find((s) => s.subject === 'Physics 101').recommended, true);
  const one = pickerOffer('p', context);
  assert.equal(one.add, null);
  const typed = pickerOffer('  Busi ', context);
  assert.equal(typed.add, 'Busi');
  assert.deepEqual([typed.recommended, typed.own], [null, []]);
  assert.deepEqual(typed.disciplines.map((d) => [d.discipline, d.subjects.length]), [['Business', 12]]);
  assert.equal(slotsText(4), '1 slot remaining · Click to add · Enter to add custom');
  assert.equal(slotsText(0), '5 slots remaining · Click to add · Enter to add custom');
});

test('manager: counts, untagged books, add once, delete from the list and from every book', async () => {
  const s = fakeStore([{ id: 'a', subjects: ['AI', 'Law'] }, { id: 'b', subjects: ['AI'] }, { id: 'c', subjects: 'junk' }]);
  s.deps.writeSubjects(['AI', 'Law', 'Unused']);
  const { counts, untagged } = subjectUsage(await s.deps.libGetAll(), s.list());
  assert.deepEqual([...counts], [['AI', 2], ['Law', 1], ['Unused', 0]]);
  assert.deepEqual(untagged.map((r) => r.id), ['c']);
  assert.deepEqual(addToMasterList(' AI ', s.deps), { added: false, notice: 'Already exists' });
  assert.deepEqual(addToMasterList('ai', s.deps), { added: true, notice: null });
  const result = await deleteSubject('AI', s.deps, await s.deps.libGetAll());
  assert.deepEqual(result, { ok: true, notice: null });
  assert.deepEqual(s.list(), ['Law', 'Unused', 'ai']);
  assert.deepEqual([s.rows.get('a').subjects, s.rows.get('b').subjects], [['Law'], []]);
});
