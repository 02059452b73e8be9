// A suffix-rule lemmatizer. It is deliberately crude (*this* becomes *thi*): its forms are only
// ever compared with other forms it made, so consistency matters more than correct English.

import { IRREGULAR_FORMS } from './word-tables.js';

const SIBILANT_ES = /(?:sses|xes|zes|ches|shes)$/;

/**
 * Base form of a lower-case token; the first matching rule wins.
 * @param {string} word
 * @returns {string}
 */
export function lemmatize(word) {
  const irregular = IRREGULAR_FORMS.get(word);
  if (irregular !== undefined) return irregular;
  const n = word.length;
  if (n > 4 && word.endsWith('ies')) return word.slice(0, -3) + 'y';
  if (n > 4 && word.endsWith('ves')) return word.slice(0, -3) + 'f';
  if (SIBILANT_ES.test(word)) return word.slice(0, -2);
  if (n > 3 && word.endsWith('s') && !word.endsWith('ss')) return word.slice(0, -1);
  if (n > 4 && word.endsWith('ied')) return word.slice(0, -3) + 'y';
  if (n > 4 && word.endsWith('ed')) {
    // A doubled consonant before the ending (stopped) belongs to the ending, not the stem.
    return word[n - 3] === word[n - 4] ? word.slice(0, -3) : word.slice(0, -2);
  }
  if (n > 5 && word.endsWith('ing')) {
    return word[n - 4] === word[n - 5] ? word.slice(0, -4) : word.slice(0, -3);
  }
  return word;
}
