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

// The irregular forms by base form, for `formsOf`.
let irregularByBase = null;

/**
 * Every spelling whose lemma is `base`: the rules above run backwards (each ending a rule strips,
 * with the base's own last letter doubled where a rule drops a doubled consonant), the irregular
 * forms of the base, and the base itself, each kept only when `lemmatize` really gives `base`.
 * @param {string} base
 * @returns {string[]}
 */
export function formsOf(base) {
  if (!irregularByBase) {
    irregularByBase = new Map();
    for (const [form, lemma] of IRREGULAR_FORMS) irregularByBase.set(lemma, [...(irregularByBase.get(lemma) ?? []), form]);
  }
  const last = base.slice(-1);
  const stem = base.slice(0, -1);
  const candidates = [base, `${base}s`, `${base}es`, `${base}ed`, `${base}${last}ed`, `${base}ing`, `${base}${last}ing`];
  if (last === 'y') candidates.push(`${stem}ies`, `${stem}ied`);
  if (last === 'f') candidates.push(`${stem}ves`);
  candidates.push(...(irregularByBase.get(base) ?? []));
  return [...new Set(candidates)].filter((form) => lemmatize(form) === base);
}
