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

function stickyTable(table) {
  const copy = {};
  for (const [name, rule] of Object.entries(table)) {
    copy[name] = anchoredAtStart(rule) ? new FromStart(rule.source, `${rule.flags}y`) : rule;
  }
  return copy;
}

/** A marked lexer whose start-anchored rules are tried at the start alone. */
export function markdownLexer(marked, options) {
  const lexer = new marked.Lexer(options);
  const rules = lexer.tokenizer?.rules;
  if (rules?.block && rules?.inline) {
    lexer.tokenizer.rules = { ...rules, block: stickyTable(rules.block), inline: stickyTable(rules.inline) };
  }
  return lexer;
}
