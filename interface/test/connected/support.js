// The page with every subsystem initialised, in the order the application script runs them.
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { installPage } from '../shell/support/page.js';

export const root = fileURLToPath(new URL('../../', import.meta.url));
export const read = (path) => readFileSync(join(root, path), 'utf8');

// Names the entry module publishes (the document libraries and the native bridge).
const ENTRY_MODULE_NAMES = ['librariesReady', 'mupdf', 'ePub', 'JSZip', 'mammoth', 'marked', 'jspdf', 'Mark', 'DOMPurify', 'TavroNative'];

export function sourceFiles(folder) {
  const files = [];
  for (const name of readdirSync(join(root, folder))) {
    const path = join(folder, name);
    if (statSync(join(root, path)).isDirectory()) files.push(...sourceFiles(path));
    else if (name.endsWith('.js')) files.push(path);
  }
  return files;
}

/**
 * Installs the page's markup, publishes the page names and runs every init function the
 * application script runs. Resolves to the window, the published names (the application's, the
 * cloud-sync script's and the entry module's), the cloud-sync names and the browser's own names.
 */
export async function connectWholePage() {
  const { window: win } = installPage({ markup: true });
  const builtins = new Set([...Object.getOwnPropertyNames(globalThis), ...Object.getOwnPropertyNames(win)]);
  const { publishNames, PUBLISHED_NAMES } = await import('../../app/publish.js');
  publishNames(win);
  const { cloudSyncGlobals } = await import('../../cloudsync/main.js');
  const cloudNames = Object.keys(cloudSyncGlobals({}));
  const published = new Set([...Object.keys(PUBLISHED_NAMES), ...cloudNames, ...ENTRY_MODULE_NAMES]);

  const main = read('app/main.js');
  const from = new Map([...main.matchAll(/import \{ (init\w+) \} from '(\.\/[^']+)';/g)].map(([, name, path]) => [name, path]));
  const order = [...main.matchAll(/^(init\w+)\(\);$/gm)].map(([, name]) => name);
  assert.ok(order.length > 10, 'the application script initialises its subsystems');
  for (const name of order) {
    const module = await import(new URL(`../../app/${from.get(name).slice(2)}`, import.meta.url));
    module[name]();
  }
  return { win, published, cloudNames, builtins };
}
