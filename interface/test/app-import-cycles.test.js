import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

// Modules that import one another stand at no level: whichever of them is evaluated first sees the
// other's bindings before they are set. The application script keeps its imports a tree of layers.
const appRoot = fileURLToPath(new URL('../app/', import.meta.url));

function modulesBelow(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return modulesBelow(path);
    return entry.name.endsWith('.js') ? [path] : [];
  });
}

// The relative specifiers of the static imports and re-exports of one module.
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?:[^'";]*?\s+from\s+)?['"](\.[^'"]+)['"]/gm;

function importGraph(root) {
  const graph = new Map();
  for (const path of modulesBelow(root)) {
    const source = readFileSync(path, 'utf8');
    graph.set(path, [...source.matchAll(STATIC_IMPORT)].map((m) => resolve(dirname(path), m[1])));
  }
  return graph;
}

// The groups of modules that reach one another (Tarjan's strongly connected components of size > 1).
function cycles(graph) {
  const index = new Map();
  const low = new Map();
  const stack = [];
  const onStack = new Set();
  const found = [];
  let next = 0;
  const visit = (node) => {
    index.set(node, next);
    low.set(node, next);
    next += 1;
    stack.push(node);
    onStack.add(node);
    for (const dep of graph.get(node) ?? []) {
      if (!graph.has(dep)) continue;
      if (!index.has(dep)) {
        visit(dep);
        low.set(node, Math.min(low.get(node), low.get(dep)));
      } else if (onStack.has(dep)) {
        low.set(node, Math.min(low.get(node), index.get(dep)));
      }
    }
    if (low.get(node) !== index.get(node)) return;
    const group = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      group.push(member);
    } while (member !== node);
    if (group.length > 1) found.push(group.map((path) => relative(appRoot, path)).sort());
  };
  for (const node of graph.keys()) if (!index.has(node)) visit(node);
  return found;
}

test('no two modules of the application script import each other, directly or through others', () => {
  const graph = importGraph(appRoot);
  assert.ok(graph.size > 100, 'the application script is read');
  assert.deepEqual(cycles(graph), []);
});

test('the cycle finder sees a circle of three modules and leaves a chain alone', () => {
  const graph = new Map([
    [join(appRoot, 'a.js'), [join(appRoot, 'b.js')]],
    [join(appRoot, 'b.js'), [join(appRoot, 'c.js')]],
    [join(appRoot, 'c.js'), [join(appRoot, 'a.js')]],
    [join(appRoot, 'd.js'), [join(appRoot, 'a.js')]],
  ]);
  assert.deepEqual(cycles(graph), [['a.js', 'b.js', 'c.js']]);
  graph.set(join(appRoot, 'c.js'), []);
  assert.deepEqual(cycles(graph), []);
});
