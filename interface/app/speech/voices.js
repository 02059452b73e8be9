// The voice list's rules, apart from the page: which voices are listed, how they are grouped and
// labelled, which one is selected, and where a failed voice hands over.
import { primarySubtag, groupLabel } from './languages.js';

/** English for the list: the tag, in lower case, begins with "en". */
export function isEnglishVoice(voice) {
  return String(voice?.lang ?? '').toLowerCase().startsWith('en');
}

/** The voices to list: the English ones in English-only mode, unless there are none. */
export function listedVoices(voices, englishOnly) {
  const english = voices.filter(isEnglishVoice);
  return englishOnly && english.length > 0 ? english : [...voices];
}

/**
 * The listed voices grouped by primary subtag, each group in the service's order: "en" first,
 * then the others by `compare` (the locale's collation). Each group: { subtag, label, voices }.
 */
export function groupVoices(voices, compare = new Intl.Collator().compare) {
  const groups = new Map();
  for (const voice of voices) {
    const subtag = primarySubtag(voice);
    if (!groups.has(subtag)) groups.set(subtag, []);
    groups.get(subtag).push(voice);
  }
  const order = [...groups.keys()].sort((a, b) => {
    if (a === 'en' || b === 'en') return a === 'en' ? (b === 'en' ? 0 : -1) : 1;
    return compare(a, b);
  });
  return order.map((subtag) => ({ subtag, label: groupLabel(subtag, groups.get(subtag).length), voices: groups.get(subtag) }));
}

/** The text of one entry: failed or remote prefix, name, [tag], and a star for the default. */
export function voiceOptionText(voice, failed) {
  const prefix = failed.has(voice.name) ? '✗ ' : voice.localService === false ? '⇡ ' : '';
  const tag = voice.lang ? ` [${voice.lang}]` : '';
  const star = voice.default ? ' ★' : '';
  return `${prefix}${voice.name}${tag}${star}`;
}

/** The language button's tip in English-only mode, counting the voices left out. */
export function allLanguagesTip(otherCount) {
  return otherCount > 0 ? `Show all languages (${otherCount} more voices)` : 'Show all languages';
}

/**
 * The name to select, first match wins: the remembered selection and then the stored name, each
 * only when listed; else the platform's default among all voices (English first), else the
 * first English voice, else the first voice. The last pick may be a voice that is not listed.
 */
export function chooseVoiceName({ remembered, stored, listedNames, voices }) {
  if (remembered && listedNames.includes(remembered)) return remembered;
  if (stored && listedNames.includes(stored)) return stored;
  const pick =
    voices.find((v) => v.default && isEnglishVoice(v)) ??
    voices.find((v) => v.default) ??
    voices.find(isEnglishVoice) ??
    voices[0];
  return pick?.name ?? '';
}

/**
 * Where the selection moves after a failure: the first voice, in the service's order, that has not
 * failed and whose tag begins with "en" (case-sensitive).
 */
export function firstUnfailedEnglish(voices, failed) {
  return voices.find((v) => !failed.has(v.name) && String(v.lang ?? '').startsWith('en')) ?? null;
}

/** The first voice of that name, as the service lists them. */
export function voiceNamed(voices, name) {
  return name ? (voices.find((v) => v.name === name) ?? null) : null;
}
