// Runs every benchmark, each in its own process (those that start the program under a virtual
// display of their own), and prints their figures as one table: the figure, its reference measured
// in the same run, the ratio and the target. Called by scripts/bench.sh.
//   node bench/run-all.js [part names to run, default all]
import { spawn } from 'node:child_process';
import { FIGURE_PREFIX } from './figures.js';

const XVFB = ['-a', '-s', '-screen 0 1280x1024x24 -nolisten tcp'];
const PARTS = [
  { name: 'startup', file: 'startup-bench.js', display: true },
  { name: 'idle', file: 'idle-cpu-bench.js', display: true },
  { name: 'markup', file: 'markup-open-bench.js', display: true },
  { name: 'library', file: 'library-render-bench.js', display: true },
  { name: 'pdf', file: 'pdf-open-bench.js', display: true },
  { name: 'text', file: 'text-open-bench.js', display: true },
  { name: 'bytes', file: 'bridge-bytes-bench.js', display: true, args: ['100'] },
  { name: 'search', file: 'library-search-bench.js', display: true },
  { name: 'large-library', file: 'large-library-bench.js', display: true },
  { name: 'analysis', file: 'analysis-bench.js', display: false, args: ['1'] },
  { name: 'print', file: 'text-print-bench.js', display: false },
  { name: 'print-pdf', file: 'print-pdf-bench.js', display: true },
  { name: 'memory', file: 'memory-over-opens-bench.js', display: true },
];

function runPart(part) {
  const [command, args] = part.display
    ? ['xvfb-run', [...XVFB, 'node', `bench/${part.file}`, ...(part.args ?? [])]]
    : ['node', [`bench/${part.file}`, ...(part.args ?? [])]];
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd: new URL('..', import.meta.url).pathname, stdio: ['ignore', 'pipe', 'pipe'] });
    const figures = [];
    let buffered = '';
    const onLine = (line) => {
      if (line.startsWith(FIGURE_PREFIX)) figures.push(JSON.parse(line.slice(FIGURE_PREFIX.length)));
      else if (line.trim()) console.error(`  [${part.name}] ${line}`);
    };
    child.stdout.on('data', (chunk) => {
      buffered += chunk;
      const lines = buffered.split('\n');
      buffered = lines.pop();
      lines.forEach(onLine);
    });
    child.stderr.on('data', (chunk) => process.stderr.write(`  [${part.name}] ${chunk}`));
    child.on('close', (code) => {
      if (buffered) onLine(buffered);
      resolve({ part, figures, code });
    });
  });
}

function ratioOf(f) {
  return typeof f.value === 'number' && typeof f.refValue === 'number' && f.refValue > 0 ? f.value / f.refValue : null;
}

// A target is "≤ 2×" (a ratio to the reference), "≤ 300 ms" (an absolute figure) or "≥ 200 MiB/s".
function verdict(f) {
  if (!f.target || typeof f.value !== 'number') return '';
  const m = /^([≤≥])\s*([\d.]+)\s*(×|\S+)?/.exec(f.target);
  if (!m) return '';
  const [, sense, limit, unit] = m;
  const measured = unit === '×' ? ratioOf(f) : f.value;
  if (measured === null) return '';
  return (sense === '≤' ? measured <= Number(limit) : measured >= Number(limit)) ? 'met' : 'NOT met';
}

const wanted = process.argv.slice(2);
const results = [];
for (const part of PARTS.filter((p) => !wanted.length || wanted.includes(p.name))) {
  console.error(`== ${part.name} (${part.file})`);
  const started = Date.now();
  const result = await runPart(part);
  console.error(`   ${result.figures.length} figures in ${((Date.now() - started) / 1000).toFixed(0)} s${result.code ? `, exit ${result.code}` : ''}`);
  results.push(result);
}

const num = (v, unit) => (typeof v === 'number' ? `${v} ${unit}` : '—');
const rows = [['part', 'what', 'figure', 'reference (same run)', 'ratio', 'target', '']];
for (const { part, figures, code } of results) {
  if (!figures.length) rows.push([part.name, code ? `failed (exit ${code})` : 'no figures', '', '', '', '', '']);
  for (const f of figures) {
    const ratio = ratioOf(f);
    rows.push([
      part.name,
      f.what + (f.note ? ` (${f.note})` : ''),
      num(f.value, f.unit),
      f.reference ? `${f.reference}: ${num(f.refValue, f.unit)}` : '',
      ratio === null ? '' : `${ratio.toFixed(2)}×`,
      f.target ?? '',
      verdict(f),
    ]);
  }
}
const widths = rows[0].map((_, i) => Math.max(...rows.map((row) => [...row[i]].length)));
const line = (row) => '| ' + row.map((cell, i) => cell + ' '.repeat(widths[i] - [...cell].length)).join(' | ') + ' |';
console.log(line(rows[0]));
console.log('|' + widths.map((w) => '-'.repeat(w + 2)).join('|') + '|');
for (const row of rows.slice(1)) console.log(line(row));
