// Organisation names: one or more capitalised words followed by an organisation suffix
// ("Marston University", "Acme Holdings Ltd").
//
// Written as a regular expression this is
//   \b[A-Z][A-Za-z]+(?:\s+[A-Z][A-Za-z]+)*\s+(?:Company|…|Church)
// whose greedy word run backtracks word by word: on a long run of capitalised words without a
// suffix it costs time quadratic in the run's length. This scan gives the same matches in one
// pass: a run of capitalised words separated only by white space yields at most one match, from
// its first word up to the last later word that begins with a suffix (the suffix needs no word
// boundary after it, so "Banking" ends a match with "Bank").

/** Suffixes in the order the pattern tries them: the first one a word begins with is taken. */
export const ORG_NAME_SUFFIXES = Object.freeze([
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
  'Association',
  'Party',
  'Union',
  'Bank',
  'Agency',
  'Department',
  'Ministry',
  'Hospital',
  'Church',
]);

const CAPITALISED_WORD = /\b[A-Z][A-Za-z]+/g;
const ONLY_WHITE_SPACE = /^\s+$/;

function leadingSuffix(word) {
  return ORG_NAME_SUFFIXES.find((suffix) => word.startsWith(suffix));
}

/**
 * Every organisation-name match of a sentence, left to right, suffix included.
 * @param {string} sentence
 * @returns {string[]}
 */
export function findOrganisationNames(sentence) {
  const names = [];
  /** @type {RegExpMatchArray[]} */
  let run = [];
  const closeRun = () => {
    // The first word never serves as the suffix: at least one word must come before it.
    for (let q = run.length - 1; q >= 1; q--) {
      const suffix = leadingSuffix(run[q][0]);
      if (suffix) {
        names.push(sentence.slice(run[0].index, run[q].index + suffix.length));
        break;
      }
    }
    run = [];
  };
  for (const word of sentence.matchAll(CAPITALISED_WORD)) {
    const previous = run[run.length - 1];
    if (previous) {
      const gapStart = previous.index + previous[0].length;
      if (!ONLY_WHITE_SPACE.test(sentence.slice(gapStart, word.index))) closeRun();
    }
    run.push(word);
  }
  closeRun();
  return names;
}
