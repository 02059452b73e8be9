// The end-to-end runner keeps every core a file's processes leave: two programs that die in one
// file leave two cores under names of their own, each with its backtrace, and the run's closing
// summary shows both backtraces.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const harness = pathToFileURL(join(root, 'interface', 'e2e', 'harness.js')).href;

// Two processes started the way the harness starts a program, each killed by a segmentation fault.
const dyingFile = `import { test } from 'node:test';
import { spawn } from 'node:child_process';
import { programWorkingFolder } from ${JSON.stringify(harness)};
test('two programs die', async () => {
  for (let i = 0; i < 2; i += 1) {
    const child = spawn('sleep', ['600'], { cwd: programWorkingFolder(), stdio: 'ignore' });
    await new Promise((started) => child.once('spawn', started));
    const ended = new Promise((done) => child.once('exit', done));
    child.kill('SIGSEGV');
    await ended;
  }
});
`;

const coresAllowed = () => spawnSync('bash', ['-c', 'ulimit -H -c'], { encoding: 'utf8' }).stdout.trim() !== '0';
const haveGdb = () => spawnSync('gdb', ['--version']).status === 0;

test('two processes that die in one file leave two cores, both backtraces shown at the end', { timeout: 240000 }, async (t) => {
  if (!coresAllowed() || !haveGdb()) {
    t.skip('cores cannot be written here, or gdb is missing');
    return;
  }
  const work = mkdtempSync(join(tmpdir(), 'tavro-runner-cores-'));
  t.after(() => rmSync(work, { recursive: true, force: true }));
  const file = join(work, 'dying.test.js');
  writeFileSync(file, dyingFile);
  const cores = join(work, 'cores');
  // Without this test's own runner context, which would make the inner runner skip its file.
  const { NODE_TEST_CONTEXT: _, ...env } = process.env;
  const runner = spawn('bash', [join(root, 'scripts', 'run-tests.sh'), file], {
    env: { ...env, TAVRO_CORES_DIR: cores },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  runner.stdout.on('data', (chunk) => (log += chunk));
  runner.stderr.on('data', (chunk) => (log += chunk));
  const code = await new Promise((done) => runner.once('exit', done));
  assert.equal(code, 0, log);

  const kept = readdirSync(cores).sort();
  assert.equal(kept.filter((name) => name.endsWith('.core')).length, 2, `cores kept: ${kept.join(', ')}\n${log}`);
  assert.equal(kept.filter((name) => name.endsWith('.txt')).length, 2, kept.join(', '));
  const summary = log.slice(log.indexOf('process(es) died during the end-to-end tests'));
  assert.ok(summary.length < log.length, `the closing summary names the deaths:\n${log}`);
  assert.equal(summary.match(/^-- /gm)?.length, 2, summary);
  assert.equal(summary.match(/terminated with signal SIGSEGV/g)?.length, 2, summary);
});
