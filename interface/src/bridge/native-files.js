// Files the desktop hands over by path (a drop on the window, the document given at launch) become
// File objects for loadFile, carrying their source path as `_nativePath`.
export function fileNameOf(path) {
  const parts = String(path).split(/[\\/]/);
  return parts[parts.length - 1] || String(path);
}

export function makeNativeFile(bytes, path) {
  const file = new File([bytes], fileNameOf(path));
  Object.defineProperty(file, '_nativePath', { value: path, enumerable: true });
  keepReadBytes(file, bytes);
  return file;
}

/**
 * Keeps the bytes a file was made from beside it, so that opening it uses them instead of reading
 * the file object back (which goes through the engine's blob store at a few tens of MB/s).
 */
export function keepReadBytes(file, bytes) {
  if (bytes instanceof Uint8Array) Object.defineProperty(file, '_readBytes', { value: bytes });
  return file;
}

const DRAG_DROP_EVENT = 'tavro://drag-drop';

export async function registerDragAndDrop({ listen, readFile, body, getLoadFile, log = console }) {
  try {
    await listen(DRAG_DROP_EVENT, async ({ payload }) => {
      const type = payload && payload.type;
      if (type === 'enter' || type === 'over') {
        body.classList.add('drag-over');
        return;
      }
      body.classList.remove('drag-over');
      if (type !== 'drop') return;
      const path = Array.isArray(payload.paths) ? payload.paths[0] : undefined;
      if (!path) return;
      try {
        const file = makeNativeFile(await readFile(path), path);
        const loadFile = getLoadFile();
        if (typeof loadFile === 'function') loadFile(file);
        else log.error('window.loadFile not ready');
      } catch (error) {
        log.error('drag-drop load failed:', error);
      }
    });
  } catch (error) {
    log.error('drag-drop listener failed:', error);
  }
}

// The file given at launch: read once, then handed to loadFile as soon as it exists (100 ms apart,
// at most 100 more tries).
export async function openLaunchFile({ invoke, readFile, getLoadFile, wait = (ms) => new Promise((r) => setTimeout(r, ms)), log = console }) {
  let path;
  try {
    path = await invoke('take_pending_open_file');
  } catch {
    return;
  }
  if (!path) return;
  let file;
  try {
    file = makeNativeFile(await readFile(path), path);
  } catch (error) {
    log.error('open-with load failed:', error);
    return;
  }
  for (let attempt = 0; attempt <= 100; attempt += 1) {
    const loadFile = getLoadFile();
    if (typeof loadFile === 'function') {
      loadFile(file);
      return;
    }
    if (attempt < 100) await wait(100);
  }
  log.error('window.loadFile not ready for open-with');
}
