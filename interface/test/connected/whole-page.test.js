// The whole page connected: every inline handler of the markup calls a name the page publishes,
// every name the code looks up on the page at run time is published, and once every subsystem has
// been initialised (in the order the application script runs them) no extension point is left
// with a stand-in.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { relative } from 'node:path';
import { removePage, pageMarkup } from '../shell/support/page.js';
import { connectWholePage, sourceFiles, read } from './support.js';

// Every `on…="…"` attribute of a piece of markup: [attribute, code].
function inlineHandlers(markup) {
  return [...markup.matchAll(/\s(on[a-z]+)="([^"]*)"/g)].map(([, attribute, code]) => [attribute, code]);
}

// The functions a handler calls by their bare name (member calls such as `event.preventDefault()`
// belong to their object).
function calledNames(code) {
  return [...code.matchAll(/(?:^|[^.\w$])([A-Za-z_$][\w$]*)\s*\(/g)].map(([, name]) => name);
}

let win;
let published;
let cloudNames;
let builtins;

before(async () => {
  ({ win, published, cloudNames, builtins } = await connectWholePage());
});

after(() => removePage());

test('every inline handler of the page and of the markup scripts build calls a published operation', () => {
  const pieces = [['index.html', pageMarkup()]];
  for (const file of [...sourceFiles('app'), ...sourceFiles('cloudsync')]) pieces.push([file, read(file)]);
  const faults = [];
  let handlers = 0;
  for (const [where, markup] of pieces) {
    for (const [attribute, code] of inlineHandlers(markup)) {
      handlers += 1;
      try {
        new Function('event', code);
      } catch (err) {
        faults.push(`${where} ${attribute}="${code}" does not parse: ${err.message}`);
      }
      for (const name of calledNames(code)) {
        if (builtins.has(name) && !published.has(name)) continue;
        if (typeof win[name] !== 'function' && !cloudNames.includes(name)) faults.push(`${where} ${attribute}="${code}" calls ${name}`);
      }
    }
  }
  assert.ok(handlers > 100, `${handlers} handlers read`);
  assert.deepEqual(faults, []);
});

test('every operation the code reaches by its page name is published', () => {
  const lookups = /\b(?:callPageOperation|pageOperation)\('(\w+)'|\b(?:globalThis|window)(?:\?\.|\.)(?:window(?:\?\.|\.))?([A-Za-z_$][\w$]*)(?:\?\.)?\(/g;
  const faults = [];
  for (const file of sourceFiles('app')) {
    for (const match of read(file).matchAll(lookups)) {
      const name = match[1] ?? match[2];
      if (!published.has(name) && !builtins.has(name)) faults.push(`${relative('app', file)} looks up ${name}`);
    }
  }
  assert.deepEqual(faults, []);
});

test('after start-up every extension point holds its owner’s operation, not a stand-in', async () => {
  const { missingOperations } = await import('../../app/shell/providers.js');
  const { unconnectedNeighbours } = await import('../../app/reader/neighbours.js');
  const { unconnectedAnnotationNeighbours } = await import('../../app/annotations/neighbours.js');
  const { standInsInUse } = await import('../../app/documents/neighbours.js');
  const { missingStartupSteps } = await import('../../app/shell/startup.js');
  assert.deepEqual(
    {
      shell: missingOperations(),
      readingView: unconnectedNeighbours(),
      annotations: unconnectedAnnotationNeighbours(),
      opening: standInsInUse(),
      startUpSteps: missingStartupSteps(),
    },
    { shell: [], readingView: [], annotations: [], opening: [], startUpSteps: [] },
  );
});
