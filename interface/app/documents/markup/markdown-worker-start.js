// Starts the Markdown converter's worker (kept for the conversions that follow). Imported by the entry module, whose build bundles the
// worker with marked into a file of its own; the application script gets this function with the
// document libraries.
export function startMarkdownWorker() {
  return new Worker(new URL('./markdown-worker.js', import.meta.url), { type: 'module', name: 'markdown-conversion' });
}
