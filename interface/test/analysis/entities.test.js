import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { extractEntitiesHeuristic, NER_ABBREVIATIONS } from '../../app/analysis/index.js';
import { findOrganisationNames } from '../../app/analysis/organisation-names.js';
import { extractEntitiesInSlices } from '../../app/analysis/entities.js';
import { test } from 'node:test';

/** Entities as [name, count, type, score] with the score rounded to 2 decimals. */
const entitiesOf = (text) =>
  extractEntitiesHeuristic(text).map(({ name, count, type, score }) => [
    name,
    count,
    type,
    Math.round(score * 100) / 100,
  ]);
const lines = (...sentences) => sentences.join('\n');

describe('the recording rule', () => {
  it('never makes an entity of a single mention, whatever its evidence', () => {
    assert.deepEqual(entitiesOf('Mr Pell said hello to Dr Watson in London.'), []);
  });

  it('rejects names whose first word is a common word', () => {
    // "There's" is a possessive of a common word; "The Royal Bank" is taken whole and rejected,
    // so "Royal Bank" is never recorded either.
    assert.deepEqual(entitiesOf(lines("There's a cat.", "There's a dog.")), []);
    assert.deepEqual(
      entitiesOf(lines('We visited The Royal Bank today.', 'We visited The Royal Bank again.')),
      [],
    );
  });

  it('keeps names of 50 characters and rejects 51', () => {
    // " Abcdefghijkl Abcdefghijk University" is 36 characters; the first word makes up the rest.
    const name = (length) => `Q${'q'.repeat(length - 37)} Abcdefghijkl Abcdefghijk University`;
    assert.equal(name(50).length, 50);
    const twice = (n) => lines(`${n} opened.`, `${n} opened.`);
    assert.deepEqual(entitiesOf(twice(name(50))), [[name(50), 2, 'ORG', 14]]);
    assert.deepEqual(entitiesOf(twice(name(51))), []);
  });
});

describe('titles', () => {
  const titles = [
    'Mr',
    'Mrs',
    'Ms',
    'Dr',
    'Prof',
    'Rev',
    'Miss',
    'Sir',
    'Lord',
    'Lady',
    'President',
    'Senator',
  ];
  const more = ['Captain', 'Colonel', 'General', 'King', 'Queen', 'Prince', 'Princess'];
  for (const title of [...titles, ...more]) {
    it(`${title} before a name records the name`, () => {
      // The run "<title> Arbuthnot" opens the sentence and is skipped, so only the title counts.
      const text = lines(`${title} Arbuthnot arrived.`, `${title} Arbuthnot left.`);
      assert.deepEqual(entitiesOf(text), [['Arbuthnot', 2, 'PERSON', 10]]);
    });
  }

  it('takes a name of two capitalised words', () => {
    const text = lines('Sir Walter Scott wrote.', 'Sir Walter Scott slept.');
    // title 2 × 5 = 10, strong, + 1 for the two-word person shape
    assert.deepEqual(entitiesOf(text), [['Walter Scott', 2, 'PERSON', 11]]);
  });

  it('"Mr Pell said" records Pell by title and Mr Pell as speaker, not the opening run', () => {
    const text = lines('Mr Pell arrived.', 'Mr Pell left.', 'Mr Pell said no.');
    // Pell: 3 title mentions. "Mr Pell" has one speaker mention only (a run mention would make it
    // two, and then it would absorb Pell).
    assert.deepEqual(entitiesOf(text), [['Pell', 3, 'PERSON', 15]]);
  });

  it('with the dotted form the full stop ends the sentence, so Pell counts as speaker only', () => {
    const text = lines('Mr. Pell said no.', 'Mr. Pell said yes.');
    assert.deepEqual(entitiesOf(text), [['Pell', 2, 'PERSON', 8]]);
  });

  it('a line feed ends a sentence, so a title on the line before finds no name', () => {
    assert.deepEqual(entitiesOf(lines('Mr', 'Pell said no.', 'Mr', 'Pell said yes.')), [
      ['Pell', 2, 'PERSON', 8],
    ]);
  });
});

describe('possessives', () => {
  it('records a capitalised word before an apostrophe and s', () => {
    assert.deepEqual(entitiesOf(lines("We took Gandalf's staff.", "We took Gandalf's hat.")), [
      ['Gandalf', 2, 'PERSON', 6],
    ]);
  });

  it('needs 2 to 20 lower-case letters', () => {
    assert.deepEqual(entitiesOf("Al's car and Al's boat."), []);
    assert.deepEqual(entitiesOf("Ann's car and Ann's boat."), [['Ann', 2, 'PERSON', 6]]);
  });

  it('is not formed by a curly apostrophe', () => {
    assert.deepEqual(entitiesOf('We took Orla\u2019s coat. We took Orla\u2019s hat. Orla\u2019s again.'), []);
  });
});

describe('speakers', () => {
  const verbsAfterName = ['said', 'asked', 'replied', 'answered', 'shouted', 'whispered'];
  const moreVerbsAfterName = ['cried', 'exclaimed', 'nodded', 'smiled', 'laughed', 'sighed'];
  for (const verb of [...verbsAfterName, ...moreVerbsAfterName]) {
    it(`a name before "${verb}"`, () => {
      const text = lines(`Anna Marsh ${verb} twice.`, `Anna Marsh ${verb} again.`);
      // 2 × 4, strong, + 1 for the two-word shape; the runs open their sentences and are skipped
      assert.deepEqual(entitiesOf(text), [['Anna Marsh', 2, 'PERSON', 9]]);
    });
  }

  const verbsBeforeName = [
    'said',
    'told',
    'asked',
    'called',
    'named',
    'met',
    'saw',
    'knew',
    'loved',
    'hated',
    'helped',
  ];
  for (const verb of verbsBeforeName) {
    it(`a name after "${verb}"`, () => {
      const text = lines(`We ${verb} Anna Marsh today.`, `We ${verb} Anna Marsh again.`);
      // 2 speaker mentions and 2 capitalised-run mentions: 8 + 2 × 0.3 + 1
      assert.deepEqual(entitiesOf(text), [['Anna Marsh', 4, 'PERSON', 9.6]]);
    });
  }

  it('finds the verb at the end of a longer word ("comet Halley")', () => {
    const text = lines('We saw the comet Halley once.', 'The comet Halley returned.');
    assert.deepEqual(entitiesOf(text), [['Halley', 2, 'PERSON', 8]]);
  });

  it('strengthens a strong person by its capitalised runs and its two-word shape', () => {
    const text = lines(
      'Tamsin Reeve said hello.',
      'Tamsin Reeve said goodbye.',
      'Yesterday the pilot Tamsin Reeve flew.',
    );
    assert.deepEqual(entitiesOf(text), [['Tamsin Reeve', 3, 'PERSON', 9.3]]);
  });
});

describe('organisations', () => {
  const suffixes = [
    'Company',
    'Corporation',
    'Corp',
    'Inc',
    'Ltd',
    'LLC',
    'University',
    'College',
    'Institute',
    'Foundation',
  ];
  const moreSuffixes = [
    'Association',
    'Party',
    'Union',
    'Bank',
    'Agency',
    'Department',
    'Ministry',
    'Hospital',
    'Church',
  ];
  for (const suffix of [...suffixes, ...moreSuffixes]) {
    it(`a capitalised name before "${suffix}"`, () => {
      const text = lines(`Acme ${suffix} hired me.`, `Acme ${suffix} fired me.`);
      // 2 × 5 + 4 for the organisation word at the end (an all-caps LLC is absorbed by the name)
      assert.deepEqual(entitiesOf(text), [[`Acme ${suffix}`, 2, 'ORG', 14]]);
    });
  }

  it('"Marston University opened" twice is an organisation scoring 14', () => {
    const text = lines('Marston University opened.', 'Marston University opened.');
    assert.deepEqual(entitiesOf(text), [['Marston University', 2, 'ORG', 14]]);
  });

  it('takes the words before the suffix greedily, up to the last suffix of the run', () => {
    assert.deepEqual(findOrganisationNames('Then Union Bank Company paid.'), ['Then Union Bank Company']);
    assert.deepEqual(findOrganisationNames('The Royal Bank, and Acme Banking Group'), [
      'The Royal Bank',
      'Acme Bank',
    ]);
    assert.deepEqual(findOrganisationNames('Bank alone, a Bank; Acme bank'), []);
  });

  it('matches exactly what the greedy pattern matches', () => {
    // The scan replaces a backtracking pattern; both must agree on any text.
    const suffixes =
      `Company|Corporation|Corp|Inc|Ltd|LLC|University|College|Institute|Foundation|Association|
      Party|Union|Bank|Agency|Department|Ministry|Hospital|Church`.replace(/\s+/g, '');
    const pattern = new RegExp(String.raw`\b[A-Z][A-Za-z]+(?:\s+[A-Z][A-Za-z]+)*\s+(?:${suffixes})`, 'g');
    // White space is drawn often so that runs of several words are common.
    const words = [
      'Acme',
      'Bank',
      'Banking',
      'Corps',
      'Corporation',
      'LLC',
      'the',
      'A',
      'McX',
      'x',
      '1',
      ',',
      "'",
      '-',
    ];
    const pieces = [...words, ' ', ' ', ' ', ' ', ' ', '  ', '\t'];
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    let withMatches = 0;
    for (let sample = 0; sample < 5000; sample++) {
      let text = '';
      const length = 1 + Math.floor(random() * 16);
      for (let i = 0; i < length; i++) text += pieces[Math.floor(random() * pieces.length)];
      const expected = [...text.matchAll(pattern)].map((m) => m[0]);
      assert.deepEqual(findOrganisationNames(text), expected, JSON.stringify(text));
      if (expected.length > 0) withMatches++;
    }
    assert.ok(withMatches > 500, 'the samples exercise matches, not only misses');
  });
});

describe('places', () => {
  it('"London" after "in" twice is a place scoring 2 × 2 + 4', () => {
    assert.deepEqual(entitiesOf(lines('We lived in London.', 'They worked in London.')), [
      ['London', 2, 'PLACE', 8],
    ]);
  });

  for (const preposition of ['in', 'at', 'from', 'to', 'near', 'through', 'into', 'across']) {
    it(`a name after "${preposition}"`, () => {
      const text = lines(
        `We drove ${preposition} Brackenfold today.`,
        `We drove ${preposition} Brackenfold again.`,
      );
      assert.deepEqual(entitiesOf(text), [['Brackenfold', 2, 'PLACE', 4]]);
    });
  }

  it('needs the preposition as a whole word and names of two lower-case letters or more', () => {
    assert.deepEqual(entitiesOf(lines('Life within Brackenfold.', 'Life within Brackenfold.')), []);
    assert.deepEqual(entitiesOf(lines('We drove to Ab today.', 'We drove to Ab again.')), []);
  });

  it('a place word at the end makes a capitalised run a place', () => {
    const text = lines('We walked down Kestrel Road today.', 'We walked down Kestrel Road again.');
    assert.deepEqual(entitiesOf(text), [['Kestrel Road', 2, 'PLACE', 2]]);
  });
});

describe('capitalised runs', () => {
  it('a run seen only as a run is OTHER, scored by its run count', () => {
    const text = lines('We boarded the Silver Kestrel today.', 'We boarded the Silver Kestrel again.');
    assert.deepEqual(entitiesOf(text), [['Silver Kestrel', 2, 'OTHER', 2]]);
  });

  it('a run that begins with the opening word is skipped whole', () => {
    assert.deepEqual(entitiesOf(lines('Then Tamsin Reeve left.', 'Then Tamsin Reeve left.')), []);
    // Further into the sentence the same words are a run.
    assert.deepEqual(entitiesOf(lines('So then Tamsin Reeve left.', 'So then Tamsin Reeve left.')), [
      ['Tamsin Reeve', 2, 'OTHER', 2],
    ]);
  });

  it('a run near the start that does not begin with the opening word counts', () => {
    assert.deepEqual(entitiesOf(lines('A Silver Kestrel flew.', 'A Silver Kestrel flew.')), [
      ['Silver Kestrel', 2, 'OTHER', 2],
    ]);
  });

  it('a sentence without an opening word records no run in its first six characters', () => {
    assert.deepEqual(entitiesOf(lines('\u201cSilver Kestrel ahoy.', '\u201cSilver Kestrel ahoy.')), []);
  });

  it('takes two to four words of 1 to 20 lower-case letters', () => {
    const text = lines('We met them: Ab Cd Ef Gh Ij here.', 'We met them: Ab Cd Ef Gh Ij here.');
    // the first four words form one run; the fifth is alone
    assert.deepEqual(entitiesOf(text), [['Ab Cd Ef Gh', 2, 'OTHER', 2]]);
  });
});

describe('all-caps words', () => {
  it('"NASA" twice is an organisation scoring 6', () => {
    assert.deepEqual(entitiesOf(lines('NASA launched.', 'NASA landed.')), [['NASA', 2, 'ORG', 6]]);
  });

  it('are counted over the whole text, across sentences', () => {
    assert.deepEqual(entitiesOf('The NASA probe. The NASA rocket.'), [['NASA', 2, 'ORG', 6]]);
  });

  it('never records an abbreviation of the list', () => {
    for (const abbreviation of NER_ABBREVIATIONS) {
      assert.deepEqual(
        entitiesOf(`${abbreviation} one. ${abbreviation} two. ${abbreviation} three.`),
        [],
        abbreviation,
      );
    }
  });

  it('rejects common words and words longer than 8 capitals', () => {
    assert.deepEqual(entitiesOf('ALL of it. ALL of them. NOT now. NOT ever.'), []);
    assert.deepEqual(entitiesOf('ABCDEFGHI and ABCDEFGHI'), []);
  });
});

describe('suppression, order and the cap', () => {
  const orla = (orlaMentions, brandtMentions) =>
    lines(
      ...Array.from({ length: orlaMentions }, () => "We took Orla's coat."),
      ...Array.from({ length: brandtMentions }, () => 'We greeted Orla Brandt warmly.'),
    );

  it('removes a name contained in a longer one with at least 0.3 times its mentions', () => {
    assert.deepEqual(entitiesOf(orla(4, 2)), [['Orla Brandt', 2, 'OTHER', 2]]);
  });

  it('keeps it when the longer name has a single mention (never classified)', () => {
    assert.deepEqual(entitiesOf(orla(4, 1)), [['Orla', 4, 'PERSON', 12]]);
  });

  it('keeps it when the longer name has fewer than 0.3 times its mentions', () => {
    // 2 < 0.3 × 7 = 2.1
    assert.deepEqual(entitiesOf(orla(7, 2)), [
      ['Orla', 7, 'PERSON', 21],
      ['Orla Brandt', 2, 'OTHER', 2],
    ]);
    // 3 ≥ 0.3 × 10 exactly
    assert.deepEqual(entitiesOf(orla(10, 3)), [['Orla Brandt', 3, 'OTHER', 3]]);
  });

  it('sorts by mentions, then score, then first recording', () => {
    const text = lines(
      'We boarded the Silver Kestrel today.',
      'We boarded the Silver Kestrel again.',
      'NASA launched.',
      'NASA landed.',
      'We lived in London.',
      'We lived in London.',
      'We lived in London.',
    );
    assert.deepEqual(entitiesOf(text), [
      ['London', 3, 'PLACE', 10],
      ['NASA', 2, 'ORG', 6],
      ['Silver Kestrel', 2, 'OTHER', 2],
    ]);
  });

  it('keeps the first 60, equal ones in the order they were first recorded', () => {
    // 70 four-capital names, none inside another, each mentioned twice; one more, later, three times.
    const letters = 'QWXZ';
    const digit = (i, place) => letters[Math.floor(i / 4 ** place) % 4];
    const names = Array.from(
      { length: 70 },
      (_, i) => `QZ${digit(i, 3)}${digit(i, 2)}${digit(i, 1)}${digit(i, 0)}`,
    );
    const text = `${names.join(' ')}\n${names.join(' ')}\nKXKX KXKX KXKX`;
    const entities = extractEntitiesHeuristic(text);
    assert.equal(entities.length, 60);
    assert.equal(entities[0].name, 'KXKX');
    assert.deepEqual(
      entities.slice(1).map((e) => e.name),
      names.slice(0, 59),
    );
  });

  it('returns fields in the order name, count, type, score', () => {
    const [entity] = extractEntitiesHeuristic(lines('NASA launched.', 'NASA landed.'));
    assert.deepEqual(Object.keys(entity), ['name', 'count', 'type', 'score']);
  });

  it('gives nothing for empty or non-text input', () => {
    assert.deepEqual(extractEntitiesHeuristic(''), []);
    assert.deepEqual(extractEntitiesHeuristic(undefined), []);
  });
});

test('the entities found a sentence at a time are those of the whole scan, the thread given back between', async () => {
  const text = Array.from({ length: 400 }, (_, i) =>
    i % 3 === 0 ? `Elizabeth Bennet walked to Netherfield Park with Mr. Darcy on day ${i}.` : `Then Jane wrote from London to Charlotte Lucas about Meryton ${i}.`,
  ).join(' ');
  let pauses = 0;
  const sliced = await extractEntitiesInSlices(text, async () => {
    pauses += 1;
  });
  assert.deepEqual(sliced, extractEntitiesHeuristic(text));
  assert.ok(sliced.length > 0);
  assert.ok(pauses >= 400, `paused ${pauses} times`);
  assert.deepEqual(await extractEntitiesInSlices('', async () => {}), []);
});
