// Times the analysis run on each sample novel, without its fixed start wait, and reports the
// longest stretch the script thread was held between two yields, next to the whole run's time.
//
//   node bench/analysis-bench.js [repetitions]
//
// Targets: longest block under 50 ms and the whole run under 1 s on Middlemarch.

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { runNLP } from '../app/analysis/index.js';
import { splitChapters } from '../test/analysis/novel-chapters.js';
import { figure } from './figures.js';

const FIXTURES = fileURLToPath(new URL('../../../shared/fixtures/txt/', import.meta.url));
const BLOCK_TARGET_MS = 50;
const RUN_TARGET_MS = 1000;

/** One run with a yield function that records how long the thread was held before each yield. */
async function timeRun(state) {
  const blocks = [];
  let resumedAt = performance.now();
  const yieldFn = async () => {
    blocks.push(performance.now() - resumedAt);
    await new Promise((resolve) => setTimeout(resolve, 0));
    resumedAt = performance.now();
  };
  const started = performance.now();
  const result = await runNLP(state, { delay: 0, yieldFn });
  const total = performance.now() - started;
  blocks.push(performance.now() - resumedAt); // the stretch after the last yield
  return { result, total, longestBlock: Math.max(...blocks), yields: blocks.length - 1 };
}

async function main() {
  if (!existsSync(FIXTURES)) {
    console.log(`Sample novels not found at ${FIXTURES}; nothing to measure.`);
    return;
  }
  const repetitions = Math.max(1, Number(process.argv[2]) || 5);
  let failed = false;
  for (const file of readdirSync(FIXTURES)
    .filter((name) => name.endsWith('.txt'))
    .sort()) {
    // TextDecoder drops the byte-order mark the way the page's file reading does.
    const text = new TextDecoder().decode(readFileSync(join(FIXTURES, file)));
    const chapterTexts = splitChapters(text);
    const runs = [];
    for (let i = 0; i < repetitions; i++) runs.push(await timeRun({ fullText: text, chapterTexts }));
    const first = runs[0];
    const worstBlock = Math.max(...runs.map((r) => r.longestBlock));
    const worstTotal = Math.max(...runs.map((r) => r.total));
    const medianTotal = runs.map((r) => r.total).sort((a, b) => a - b)[Math.floor(runs.length / 2)];
    console.log(
      `${file}: ${text.length.toLocaleString('en')} chars, ${chapterTexts.length} chapters, ` +
        `${first.result.totalTokens} tokens analysed, ${first.yields} yields | ` +
        `total first ${first.total.toFixed(1)} ms, median ${medianTotal.toFixed(1)} ms, ` +
        `worst ${worstTotal.toFixed(1)} ms | ` +
        `longest block first ${first.longestBlock.toFixed(1)} ms, worst ${worstBlock.toFixed(1)} ms`,
    );
    figure({ what: `analysis of ${file}`, value: medianTotal, target: `≤ ${RUN_TARGET_MS} ms` });
    figure({ what: `  its longest block`, value: worstBlock, target: `≤ ${BLOCK_TARGET_MS} ms` });
    if (worstBlock >= BLOCK_TARGET_MS || worstTotal >= RUN_TARGET_MS) failed = true;
  }
  console.log(
    failed
      ? `Target missed: a block reached ${BLOCK_TARGET_MS} ms or a run ${RUN_TARGET_MS} ms.`
      : `Targets met: every block under ${BLOCK_TARGET_MS} ms, every run under ${RUN_TARGET_MS} ms.`,
  );
}

await main();
