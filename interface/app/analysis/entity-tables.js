// Word lists of the named-entity recognizer. All but the abbreviation list are lower-case and are
// compared with lower-cased words; the abbreviations are compared exactly as written.

const wordSet = (list) => new Set(list.trim().split(/\s+/));

export const NER_PERSON_TITLES = wordSet(`
  mr mrs ms miss dr prof professor sir lord lady duke duchess count countess baron captain colonel general
  president senator governor mayor minister secretary ambassador father mother brother sister rev reverend
  pastor rabbi king queen prince princess emperor empress tsar sultan
`);

export const NER_ORG_SIGNALS = wordSet(`
  company corporation corp inc ltd llc co group institute university college school church hospital bank
  fund agency department ministry committee association foundation society party union alliance coalition
  council bureau office service airlines airways motors systems solutions technologies industries
`);

export const NER_PLACE_SIGNALS = wordSet(`
  city town village country state province region district island river lake mountain ocean sea bay gulf
  valley street avenue road boulevard lane square park bridge
`);

export const NER_KNOWN_PLACES = wordSet(`
  america europe asia africa australia england france germany spain italy russia china japan india brazil
  canada mexico egypt greece rome london paris berlin tokyo beijing moscow delhi cairo york angeles
  francisco chicago boston washington atlantic pacific mediterranean arctic sahara amazon nile
`);

/** Words that cannot begin a name: a match whose first word is one of these is sentence furniture. */
export const NER_COMMON_WORDS = wordSet(`
  the a an and or but in on at to of for with by from up about into through during before after above
  below between among this that these those it its his her their our your my he she they we is are was
  were be been being have has had do does did will would could should may might shall also just more
  than then when where how what which who there here now only not no all any some each however therefore
  although because since while unless chapter section part book page said says say told first second
  third last next previous following
`);

/** Upper-case words that are abbreviations or shouting, never names. Compared as written. */
export const NER_ABBREVIATIONS = wordSet(`
  I A OK US UK EU UN AM PM BC AD CEO CFO CTO PhD USA USSR NATO ISBN PDF HTML CSS API THE AND FOR WITH
  FROM THAT THIS THEY WERE HAVE BEEN
`);
