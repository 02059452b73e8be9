import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The order of the entry module's imports is its order of evaluation. The PDF engine's library
// suspends everything imported after it until the engine is instantiated, so what can run during
// the engine's compile (the settings file's request, the other libraries' own set-up) comes first.
const source = readFileSync(new URL('../src/main.js', import.meta.url), 'utf8');
const imported = [...source.matchAll(/^import\s+(?:[^'"]*\s+from\s+)?['"]([^'"]+)['"]/gm)].map((m) => m[1]);

test('the engine hook is imported first, the settings request and the other libraries before the engine library', () => {
  assert.equal(imported[0], './pdf-engine-module.js');
  const engine = imported.indexOf('mupdf');
  assert.ok(engine > 0, 'the engine library is imported');
  for (const early of ['./bridge/settings-prefetch.js', 'epubjs', 'jszip', 'mammoth', 'marked', 'jspdf', 'mark.js', 'dompurify']) {
    const at = imported.indexOf(early);
    assert.ok(at > 0 && at < engine, `${early} is imported before the engine library`);
  }
});
