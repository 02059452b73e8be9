// Heuristic named-entity recognizer. Case-sensitive English patterns collect evidence for each
// capitalised name (a title before it, a possessive, a speech verb, an organisation suffix, a
// preposition of place, shouting capitals); the evidence is then weighed into a type and a score.
// Nothing here is a model: every decision can be traced to one pattern or one word list.

import { findOrganisationNames } from './organisation-names.js';
import {
  NER_ABBREVIATIONS,
  NER_COMMON_WORDS,
  NER_KNOWN_PLACES,
  NER_ORG_SIGNALS,
  NER_PERSON_TITLES,
  NER_PLACE_SIGNALS,
} from './entity-tables.js';

const SIGNALS = Object.freeze([
  'title',
  'possessive',
  'said',
  'org_suffix',
  'prep_place',
  'multi_cap',
  'all_caps',
]);

const MAX_ENTITIES = 60;
const MIN_NAME_LENGTH = 2;
const MAX_NAME_LENGTH = 50;
/** Runs that start this close to the sentence start may just be a capitalised opening word. */
const OPENING_ZONE_END = 5;

// A sentence is a run of anything but . ! ? and line feed, with the marks that close it. A line
// feed ends a sentence, and so does the full stop of "Mr." (the dotted title is then not seen).
const SENTENCE = /[^.!?\n]+[.!?\n]*/g;

// Patterns run inside one sentence; each captures the name it records in group 1.
const alternatives = (list) => list.trim().split(/\s+/).join('|');
const CAPITALISED_NAME = String.raw`([A-Z][a-z]+(?:\s+[A-Z][a-z]+)?)`; // one or two capitalised words

const TITLE_WORDS = alternatives(
  'Miss Sir Lord Lady President Senator Captain Colonel General King Queen Prince Princess',
);
const DOTTABLE_TITLES = alternatives('Mr Mrs Ms Dr Prof Rev');
const TITLE_BEFORE_NAME = new RegExp(
  String.raw`\b(?:(?:${DOTTABLE_TITLES})\.?|${TITLE_WORDS})\s+${CAPITALISED_NAME}`,
  'g',
);

const POSSESSIVE = /\b([A-Z][a-z]{2,20})'s/g;

const SPEECH_VERBS = alternatives(
  'said asked replied answered shouted whispered cried exclaimed nodded smiled laughed sighed',
);
const SPEAKER_BEFORE_VERB = new RegExp(String.raw`\b${CAPITALISED_NAME}\s+(?:${SPEECH_VERBS})`, 'g');

// The verb may end a longer word: "comet Halley" is read as "met Halley".
const VERBS_BEFORE_PERSON = alternatives('said told asked called named met saw knew loved hated helped');
const PERSON_AFTER_VERB = new RegExp(String.raw`(?:${VERBS_BEFORE_PERSON})\s+${CAPITALISED_NAME}`, 'g');

const PLACE_PREPOSITIONS = alternatives('in at from to near through into across');
const PLACE_AFTER_PREPOSITION = new RegExp(
  String.raw`\b(?:${PLACE_PREPOSITIONS})\s+([A-Z][a-z]{2,}(?:\s+[A-Z][a-z]{2,})?)`,
  'g',
);

const CAPITALISED_RUN = /\b[A-Z][a-z]{1,20}(?:\s+[A-Z][a-z]{1,20}){1,3}\b/g;
const OPENING_WORD = /^\s*([A-Z][a-z]*)/;
const ALL_CAPS_WORD = /\b[A-Z]{2,8}\b/g;
const WHITE_SPACE_RUN = /\s+/;
const STARTS_WITH_DIGIT = /^\d/;
const TWO_WORD_PERSON_SHAPE = /^[A-Z][a-z]{2,12}\s+[A-Z][a-z]{2,15}$/;

/** Candidate names in order of first recording, with their evidence. */
class CandidateBook {
  constructor() {
    /** @type {Map<string, { name: string, mentions: number, signals: Record<string, number> }>} */
    this.byName = new Map();
  }

  /** The one recording rule every pattern goes through. */
  record(rawName, signal) {
    const name = rawName.trim();
    if (name.length < MIN_NAME_LENGTH || name.length > MAX_NAME_LENGTH) return;
    if (STARTS_WITH_DIGIT.test(name)) return;
    if (NER_COMMON_WORDS.has(name.split(WHITE_SPACE_RUN)[0].toLowerCase())) return;
    let candidate = this.byName.get(name);
    if (!candidate) {
      candidate = { name, mentions: 0, signals: Object.fromEntries(SIGNALS.map((s) => [s, 0])) };
      this.byName.set(name, candidate);
    }
    candidate.mentions++;
    candidate.signals[signal]++;
  }
}

function scanSentence(sentence, book) {
  const recordGroup = (pattern, signal) => {
    for (const match of sentence.matchAll(pattern)) book.record(match[1], signal);
  };
  recordGroup(TITLE_BEFORE_NAME, 'title');
  recordGroup(POSSESSIVE, 'possessive');
  recordGroup(SPEAKER_BEFORE_VERB, 'said');
  recordGroup(PERSON_AFTER_VERB, 'said');
  // The words before the suffix are taken greedily: "The Royal Bank" is one name, rejected for "The".
  for (const name of findOrganisationNames(sentence)) book.record(name, 'org_suffix');
  recordGroup(PLACE_AFTER_PREPOSITION, 'prep_place');

  // A capitalised word that opens a sentence says nothing about being a name, so a run that
  // starts with it is skipped whole (and the scan goes on after it).
  const opening = OPENING_WORD.exec(sentence)?.[1] ?? '';
  for (const match of sentence.matchAll(CAPITALISED_RUN)) {
    if (match.index <= OPENING_ZONE_END && match[0].startsWith(opening)) continue;
    book.record(match[0], 'multi_cap');
  }
}

/** Weighs a candidate's evidence into { type, score }, or null when it is not an entity. */
function classify({ name, signals }) {
  const words = name.split(WHITE_SPACE_RUN);
  const first = words[0].toLowerCase();
  const last = words[words.length - 1].toLowerCase();

  let person = 5 * signals.title + 4 * signals.said + 3 * signals.possessive;
  let organisation = 5 * signals.org_suffix + 3 * signals.all_caps;
  let place = 2 * signals.prep_place;
  if (NER_KNOWN_PLACES.has(first) || NER_KNOWN_PLACES.has(last)) place += 4;
  if (NER_PERSON_TITLES.has(first)) person += 3;
  if (NER_ORG_SIGNALS.has(last)) organisation += 4;
  if (NER_PLACE_SIGNALS.has(last)) place += 2;

  // Capitalised runs are ambiguous: they only strengthen a name already known to be a person.
  const ambiguous = signals.multi_cap;
  if (person >= 3) {
    person += (3 * ambiguous) / 10;
    if (TWO_WORD_PERSON_SHAPE.test(name)) person += 1;
  }

  const best = Math.max(person, organisation, place);
  if (best < 1) return ambiguous > 0 ? { type: 'OTHER', score: ambiguous } : null;
  if (person >= organisation && person >= place) return { type: 'PERSON', score: best };
  if (organisation >= place) return { type: 'ORG', score: best };
  return { type: 'PLACE', score: best };
}

/**
 * Drops every entity whose name is contained in a longer entity's name that has at least 0.3
 * times its mentions ("Orla" inside a well-attested "Orla Brandt").
 */
function suppressContainedNames(entities) {
  const byName = new Map(entities.map((entity) => [entity.name, entity]));
  const absorbed = new Set();
  // Every name begins with a capital A to Z, so a contained name can only start at one of the
  // longer name's capitals; looking those substrings up is linear in the number of entities,
  // where comparing every pair would not be.
  for (const longer of entities) {
    const { name } = longer;
    for (let start = 0; start < name.length - 1; start++) {
      const code = name.charCodeAt(start);
      if (code < 0x41 || code > 0x5a) continue;
      for (let end = start + MIN_NAME_LENGTH; end <= name.length; end++) {
        if (start === 0 && end === name.length) break;
        const shorter = byName.get(name.slice(start, end));
        // 10 × longer ≥ 3 × shorter is "at least 0.3 times", kept in whole numbers.
        if (shorter && 10 * longer.count >= 3 * shorter.count) absorbed.add(shorter);
      }
    }
  }
  return entities.filter((entity) => !absorbed.has(entity));
}

/**
 * Named entities of a text (the caller passes at most the first 30,000 characters), most
 * mentioned first, then best scored, then in order of first recording; at most 60.
 * @param {string} text
 * @returns {{ name: string, count: number, type: 'PERSON'|'ORG'|'PLACE'|'OTHER', score: number }[]}
 */
export function extractEntitiesHeuristic(text) {
  const work = entityWork(text);
  let step = work.next();
  while (!step.done) step = work.next();
  return step.value;
}

/**
 * The same entities, the text scanned a sentence at a time with `pause()` awaited after each (it
 * gives the thread back when the slice is used up), so a long text never holds the thread at once.
 * @param {string} text
 * @param {() => Promise<void>} pause
 */
export async function extractEntitiesInSlices(text, pause) {
  const work = entityWork(text);
  let step = work.next();
  while (!step.done) {
    await pause();
    step = work.next();
  }
  return step.value;
}

// The scan, yielding after each sentence; its return value is the result.
function* entityWork(text) {
  if (typeof text !== 'string' || text === '') return [];
  const book = new CandidateBook();
  for (const sentence of text.match(SENTENCE) ?? [text]) {
    scanSentence(sentence, book);
    yield;
  }
  for (const [word] of text.matchAll(ALL_CAPS_WORD)) {
    if (!NER_ABBREVIATIONS.has(word)) book.record(word, 'all_caps');
  }
  yield;

  const classified = [];
  for (const candidate of book.byName.values()) {
    if (candidate.mentions < 2) continue;
    const verdict = classify(candidate);
    if (verdict) classified.push({ name: candidate.name, count: candidate.mentions, ...verdict });
  }
  yield;

  // Stable sort: equal count and score keep the order of first recording.
  return suppressContainedNames(classified)
    .sort((a, b) => b.count - a.count || b.score - a.score)
    .slice(0, MAX_ENTITIES);
}
