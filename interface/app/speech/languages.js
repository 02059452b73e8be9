// Names of the voice list's option groups, by the primary subtag of a voice's language tag.

export const LANGUAGE_NAMES = Object.freeze({
  en: 'English',
  fr: 'French',
  de: 'German',
  es: 'Spanish',
  it: 'Italian',
  pt: 'Portuguese',
  nl: 'Dutch',
  pl: 'Polish',
  ru: 'Russian',
  ja: 'Japanese',
  zh: 'Chinese',
  ko: 'Korean',
  ar: 'Arabic',
  hi: 'Hindi',
  sv: 'Swedish',
  da: 'Danish',
  fi: 'Finnish',
  nb: 'Norwegian',
  tr: 'Turkish',
  cs: 'Czech',
  hu: 'Hungarian',
  ro: 'Romanian',
  uk: 'Ukrainian',
  el: 'Greek',
  he: 'Hebrew',
  id: 'Indonesian',
  ms: 'Malay',
  th: 'Thai',
  vi: 'Vietnamese',
});

/** The group key of a voice: its tag's part before the first "-", in lower case, or "other". */
export function primarySubtag(voice) {
  const lang = String(voice?.lang ?? '');
  return lang ? lang.split('-')[0].toLowerCase() : 'other';
}

/** A group's label: the language's name (or the subtag in upper case), with a count above one. */
export function groupLabel(subtag, count) {
  const name = LANGUAGE_NAMES[subtag] ?? subtag.toUpperCase();
  return count > 1 ? `${name} (${count})` : name;
}
