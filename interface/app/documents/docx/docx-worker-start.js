// Starts a worker for one Word conversion. Imported by the entry module, whose build bundles the
// worker with mammoth into a file of its own among the built assets; the application script gets
// this function with the document libraries.
export function startDocxWorker() {
  return new Worker(new URL('./docx-worker.js', import.meta.url), { type: 'module', name: 'docx-conversion' });
}
