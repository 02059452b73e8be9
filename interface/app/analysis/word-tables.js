// Fixed English word lists of the analysis engine. Everything the engine "knows" about the
// language lives here, so the heuristics stay inspectable and the rest of the engine is plain
// counting. Lists are kept as written (order matters where ties are decided by table order).

const words = (list) => Object.freeze(list.trim().split(/\s+/));

/** Function words: never counted as content, never given a frequency entry. */
export const STOPWORDS = new Set(
  words(`
  the a an and or but in on at to for of with by from up about into over after is are was were be
  been being have has had do does did will would could should may might shall can i you he she it we
  they me him her us them my your his its our their this that these those what which who when where
  why how all each every both few more most other some such no not only same so than too very just as
  if then because while although though since unless until also even any one two three four five
  first last new old good great said says say like see know get go come take make think look want give
  use find tell ask seem feel try leave call keep let put mean become show turn follow move live play
  run need set s t re ve ll d m don didn doesnt isnt wasnt werent wont cant couldnt
`),
);

/**
 * Suffix tests on the whole lower-case token, tried in this order; the first that matches decides
 * the part of speech, and a token matching none is a noun.
 */
export const POS_PATTERNS = Object.freeze([
  Object.freeze({ pos: 'ADV', pattern: /ly$/ }),
  Object.freeze({ pos: 'ADJ', pattern: /(?:ful|less|ous|ive|ic|al|able|ible|ary|ory|ent|ant|ish|some)$/ }),
  Object.freeze({ pos: 'VERB', pattern: /(?:ing|ify|ize|ate|ed)$/ }),
]);

/** Irregular forms the suffix rules of the lemmatizer cannot undo. */
export const IRREGULAR_FORMS = new Map(
  Object.entries({
    ran: 'run',
    went: 'go',
    was: 'be',
    were: 'be',
    had: 'have',
    did: 'do',
    made: 'make',
    took: 'take',
    gave: 'give',
    came: 'come',
    saw: 'see',
    knew: 'know',
    thought: 'think',
    found: 'find',
    told: 'tell',
    felt: 'feel',
    kept: 'keep',
    left: 'leave',
    meant: 'mean',
    spoke: 'speak',
    stood: 'stand',
    broke: 'break',
    wrote: 'write',
    began: 'begin',
    fell: 'fall',
    grew: 'grow',
    held: 'hold',
    led: 'lead',
    met: 'meet',
    sat: 'sit',
    chose: 'choose',
    drove: 'drive',
  }),
);

/**
 * Themes and their seed words, in table order (the order decides ties). A seed may serve several
 * themes and then counts for each.
 */
export const THEME_SEEDS = Object.freeze({
  'Power & Authority': words(
    'power authority control rule govern command leader king queen president empire throne dominion order obey enforce',
  ),
  'Love & Desire': words(
    'love heart passion desire longing romance intimate tender affection kiss embrace beauty adore cherish',
  ),
  'Death & Mortality': words(
    'death die dead dying grave kill murder loss mourn grief funeral ghost spirit afterlife end perish',
  ),
  'War & Conflict': words(
    'war battle fight enemy soldier weapon army attack defeat victory struggle conflict violence blood wound',
  ),
  'Nature & Environment': words(
    'nature forest river mountain sea ocean wind rain earth sky tree animal wild landscape environment climate',
  ),
  'Knowledge & Truth': words(
    'knowledge truth learn understand wisdom mind reason science theory discovery fact evidence prove question doubt',
  ),
  'Freedom & Oppression': words(
    'freedom free liberty escape prison chain suppress oppress rebel resist revolution justice rights captive',
  ),
  'Identity & Self': words(
    'identity self soul character person individual memory past become transform belong alien stranger home',
  ),
  'Society & Class': words(
    'society class rich poor status hierarchy privilege peasant noble wealth poverty community tradition culture',
  ),
  'Time & Memory': words(
    'time memory past history remember forget moment future change century years childhood nostalgia age',
  ),
  'Religion & Faith': words(
    'god faith belief prayer church sacred divine sin soul heaven hell ritual holy spirit miracle prophecy',
  ),
  'Technology & Progress': words(
    'machine technology progress future science invention industry digital computer system modern innovation data',
  ),
  'Family & Kinship': words(
    'family father mother son daughter brother sister child parent marriage home birth blood kin lineage',
  ),
  'Fear & Anxiety': words(
    'fear terror dread horror anxiety panic dark shadow danger threat nightmare escape hide unknown monster',
  ),
});

/** Focus domains in table order, each with the colour its bar is drawn in and its words. */
export const FOCUS_DOMAINS = Object.freeze({
  characters: Object.freeze({
    color: 'var(--rose)',
    words: words(
      'said asked replied thought felt looked walked turned stood heard told saw came went called',
    ),
  }),
  setting: Object.freeze({
    color: 'var(--teal)',
    words: words(`house room door window street city town village road night morning sun light dark outside
      inside wall floor sky land field water hill stone`),
  }),
  action: Object.freeze({
    color: 'var(--gold)',
    words: words(
      'ran fell jumped struck threw caught broke pulled pushed moved opened closed grabbed reached stepped',
    ),
  }),
  dialogue: Object.freeze({
    color: 'var(--blue)',
    words: words(`said told asked replied whispered shouted answered spoke exclaimed called cried laughed
      murmured nodded`),
  }),
  thought: Object.freeze({
    color: 'var(--purple,#9b82c8)',
    words: words(`thought knew felt believed wondered realized understood remembered imagined expected hoped
      feared supposed seemed`),
  }),
  time: Object.freeze({
    color: 'var(--ink3)',
    words: words(
      'then when before after during while suddenly finally already still always never again once later soon now',
    ),
  }),
  description: Object.freeze({
    color: 'var(--ink4)',
    words:
      words(`like seemed appeared looked felt sounded smelled tasted beautiful dark bright small large long
      short old young cold warm soft hard quiet loud`),
  }),
});

/** Sentiment words, matched against tokens as written (not lemmas). */
export const POSITIVE_WORDS = new Set(
  words(`good great happy love joy hope peace beautiful wonderful excellent amazing success win freedom safe
    comfort pleasure smile laugh celebrate triumph glad fortunate blessed kind gentle warm bright proud honour
    virtue brave noble`),
);

export const NEGATIVE_WORDS = new Set(
  words(`bad evil sad hate fear death pain dark terrible awful horrible suffer loss fail war kill destroy curse
    shame dread cold bitter weak coward betrayal grief prison torture murder horror`),
);
