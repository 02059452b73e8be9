// Where marked spends its time inside the page's script engine (not node's): the whole lexer and
// parser on a long Markdown text, the exclusive time of each tokenizer rule, the same text lexed a
// top-level block at a time, and a plain loop that tells whether the engine runs compiled code.
// Prints a profile, not figures. Needs a display (run under xvfb-run).
//   node bench/markdown-profile.js [--blank] [file.md]   (--blank: a blank WebKit window instead)
//   node bench/markdown-profile.js --open [book.md …]    (see markdown-open-profile.js)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { execFileSync } from 'node:child_process';
import { marked } from 'marked';
import { startProgram, fixture } from '../e2e/harness.js';
import { startBlankWebKit } from './figures.js';

if (process.argv.includes('--open')) {
  await import('./markdown-open-profile.js');
  process.exit(0);
}

const blank = process.argv.includes('--blank');
const files = process.argv.slice(2).filter((a) => a !== '--blank');

const markdown = files[0]
  ? readFileSync(files[0], 'utf8')
  : [readFileSync(fixture('md/public-apis-README.md'), 'utf8'), ...Array(8).fill(readFileSync(fixture('md/pandoc-testsuite.md'), 'utf8'))].join('\n\n');

// The start-anchored rules the reader uses, as plain code for the page.
const RULES = [
  readFileSync(new URL('../app/documents/markup/markdown-rules.js', import.meta.url), 'utf8'),
  readFileSync(new URL('../app/documents/markup/markdown-blocks.js', import.meta.url), 'utf8'),
].join('\n').replace(/^import .*$/gm, '').replace(/^export /gm, '');

// Runs in the page and in node alike: `lib` is marked.
const PROFILE = RULES + `
  const lib = arguments[0], text = arguments[1];
  const now = () => performance.now();
  const out = {};
  let t = now();
  let s = 0;
  for (let i = 0; i < 1e7; i += 1) s = (s + i * 7) % 1000003;
  out.loop1e7 = now() - t;
  const opts = { async: false, gfm: true };
  t = now();
  const tokens = lib.lexer(text, opts);
  out.lexer = now() - t;
  t = now();
  lib.parser(tokens, opts);
  out.parser = now() - t;
  t = now();
  const anchored = markdownLexer(lib, opts).lex(text);
  out.anchoredLexer = now() - t;
  out.anchoredSame = lib.parser(anchored, opts) === lib.parser(tokens, opts);
  // The worker's conversion: the pieces, with and without the beat at each passage.
  t = now();
  markdownPieces(text, lib);
  out.pieces = now() - t;
  t = now();
  markdownPieces(text, lib, { beat() {} });
  out.piecesWithBeat = now() - t;
  // Exclusive time per tokenizer rule (of the anchored lexer).
  const lexer = markdownLexer(lib, opts);
  const tk = lexer.tokenizer;
  const proto = Object.getPrototypeOf(tk);
  const stack = [];
  const rules = {};
  for (const name of Object.getOwnPropertyNames(proto)) {
    if (name === 'constructor' || typeof proto[name] !== 'function') continue;
    const original = proto[name];
    tk[name] = function (...a) {
      const frame = { start: now(), inner: 0 };
      stack.push(frame);
      try { return original.apply(this, a); } finally {
        stack.pop();
        const spent = now() - frame.start;
        if (stack.length) stack[stack.length - 1].inner += spent;
        const r = (rules[name] ??= { ms: 0, calls: 0 });
        r.ms += spent - frame.inner;
        r.calls += 1;
      }
    };
  }
  t = now();
  lexer.lex(text);
  out.wrappedLexer = now() - t;
  out.rules = Object.entries(rules).sort((a, b) => b[1].ms - a[1].ms).slice(0, 14).map(([k, v]) => k + ' ' + v.ms.toFixed(0) + 'ms/' + v.calls);
  // The same text, each top-level block lexed alone.
  t = now();
  for (const token of tokens) lib.lexer(token.raw, opts);
  out.blockByBlock = now() - t;
  out.blocks = tokens.length;
  return out;
`;

const nodeProfile = new Function(PROFILE.replace(/performance/g, 'globalThis.performance'))(marked, markdown);
console.log('node', JSON.stringify(nodeProfile, null, 1));

if (blank) {
  const scratch = mkdtempSync(join(tmpdir(), 'tavro-md-profile-'));
  const page = join(scratch, 'page.html');
  writeFileSync(page, `<!doctype html><script src="file://${resolve('node_modules/marked/lib/marked.umd.js')}"></script>`);
  const reference = await startBlankWebKit({});
  try {
    await reference.driver.get(`file://${page}`);
    await reference.driver.manage().setTimeouts({ script: 900000 });
    const result = await reference.driver.executeScript(`return (function () { ${PROFILE} }).call(null, window.marked, arguments[0]);`, markdown);
    console.log('blank WebKit', JSON.stringify(result, null, 1));
  } finally {
    await reference.quit();
    rmSync(scratch, { recursive: true, force: true });
  }
  process.exit(0);
}

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!window.marked'), 60000);
  await run.driver.manage().setTimeouts({ script: 900000 });
  try {
    // Only the processes this run started: the driver's descendants.
    const below = (pid) => {
      let kids = [];
      try { kids = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean); } catch {}
      return kids.flatMap((k) => [k, ...below(k)]);
    };
    for (const pid of below(run.driverPid)) {
      const name = readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
      if (!/WebProces/.test(name)) continue; // the name is cut at 15 characters
      const env = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
      console.log('web process', pid, 'JSC/WebKit variables:', env.filter((e) => /^(JSC_|WEBKIT_)/.test(e)).map((e) => e.split('=')[0]).join(' ') || 'none');
    }
  } catch {}
  const page = await run.driver.executeScript(`return (function () { ${PROFILE} }).call(null, window.marked, arguments[0]);`, markdown);
  console.log('page', JSON.stringify(page, null, 1));
} finally {
  await run.quit();
  run.profile.remove();
}
