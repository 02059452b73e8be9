// marked's tokenizer rules, each tried only where the text it is given starts. Every rule begins
// with "^", so a failed try fails at the first character in V8; the web view's regular-expression
// interpreter (which runs the rules its compiler does not take: back references, counted groups)
// instead tries again at every later position before it gives up, so each failed rule reads the
// whole rest of the book and a long book takes minutes. Sticky copies of those rules match exactly
// what the originals match and are tried at the start alone.

/** The top-level alternatives of a pattern's source (outside groups and character classes). */
export function topLevelAlternatives(source) {
  const alternatives = [];
  let depth = 0;
  let inClass = false;
  let start = 0;
  for (let i = 0; i < source.length; i += 1) {
    const c = source[i];
    if (c === '\\') {
      i += 1;
    } else if (inClass) {
      if (c === ']') inClass = false;
    } else if (c === '[') {
      inClass = true;
    } else if (c === '(') {
      depth += 1;
    } else if (c === ')') {
      depth -= 1;
    } else if (c === '|' && depth === 0) {
      alternatives.push(source.slice(start, i));
      start = i + 1;
    }
  }
  alternatives.push(source.slice(start));
  return alternatives;
}

/** True when a sticky copy of `rule` (tried from index 0) matches exactly what `rule` matches. */
export function anchoredAtStart(rule) {
  if (!(rule instanceof RegExp) || /[gmy]/.test(rule.flags)) return false;
  return topLevelAlternatives(rule.source).every((alternative) => alternative.startsWith('^'));
}

/** A sticky rule that always starts at the text's first character, as its "^" says. */
class FromStart extends RegExp {
  exec(text) {
    this.lastIndex = 0;
    return super.exec(text);
  }
}

const BLANK_LINE = /\n[^\S\n]*\n/;
const UNDERLINE = /\n {0,3}(?:=+|-+) *(?:\n|$)/;

/**
 * Quick tests of what a rule needs before it can match, for rules that are slow to fail in the
 * interpreter: a link starts with a bracket; a heading underlined with "=" or "-" has its
 * underline before the paragraph's first blank line (its text never crosses one).
 */
const NEEDS = {
  inline: {
    link: (text) => text[0] === '[' || (text[0] === '!' && text[1] === '['),
    reflink: (text) => text[0] === '[' || (text[0] === '!' && text[1] === '['),
  },
  block: {
    lheading: (text) => {
      const blank = text.search(BLANK_LINE);
      return UNDERLINE.test(blank < 0 ? text : text.slice(0, blank + 1));
    },
  },
};

/** A start-anchored rule that first asks `needs(text)` and fails at once without it. */
class GuardedFromStart extends FromStart {
  constructor(source, flags, needs) {
    super(source, flags);
    this.needs = needs;
  }

  exec(text) {
    // A copy the engine makes of this rule (for a split, say) has no test: it just matches.
    if (this.needs && !this.needs(String(text))) {
      this.lastIndex = 0;
      return null;
    }
    return super.exec(text);
  }
}

// The usual inline link, `[words](address)`: no brackets, backslashes or backticks in the words, no
// white space, control characters, parentheses, backslashes or angle brackets in the address, no
// title. The full rule's lazy label and nested address groups leave it to the interpreter, which
// backtracks through them a character at a time (about a third of a millisecond a link, most of a
// link-heavy book's conversion); on such a link it can only match the whole, with the words and the
// address as its first two groups and no title, which is what this one gives. Anything else goes to
// the full rule.
const PLAIN_LINK = /!?\[([^[\]\\`]*)\]\(([^ \t\n\x00-\x1f\\()<]+)\)/y;

/** The link rule with the plain form tried first. */
class LinkRule extends GuardedFromStart {
  exec(text) {
    if (!this.needs || this.needs(String(text))) {
      PLAIN_LINK.lastIndex = 0;
      const plain = PLAIN_LINK.exec(text);
      if (plain) {
        // The full rule's third group, the title, took no part.
        plain.push(undefined);
        return plain;
      }
    }
    return super.exec(text);
  }
}

const RULE_CLASSES = { inline: { link: LinkRule }, block: {} };

function stickyTable(table, needs = {}, classes = {}) {
  const copy = {};
  for (const [name, rule] of Object.entries(table)) {
    if (!anchoredAtStart(rule)) copy[name] = rule;
    else if (classes[name]) copy[name] = new classes[name](rule.source, `${rule.flags}y`, needs[name]);
    else if (needs[name]) copy[name] = new GuardedFromStart(rule.source, `${rule.flags}y`, needs[name]);
    else copy[name] = new FromStart(rule.source, `${rule.flags}y`);
  }
  return copy;
}

/** A marked lexer whose start-anchored rules are tried at the start alone. */
export function markdownLexer(marked, options) {
  const lexer = new marked.Lexer(options);
  const rules = lexer.tokenizer?.rules;
  if (rules?.block && rules?.inline) {
    lexer.tokenizer.rules = { ...rules, block: stickyTable(rules.block, NEEDS.block, RULE_CLASSES.block), inline: stickyTable(rules.inline, NEEDS.inline, RULE_CLASSES.inline) };
  }
  return lexer;
}
