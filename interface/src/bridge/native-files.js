// Files the desktop hands over by path (a drop on the window, the document given at launch) become
// File objects for loadFile, carrying their source path as `_nativePath`.
import { isTooLargeRefusal, tooLargeFile } from '../../app/documents/file-types.js';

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

/**
 * The file at `path` read through the host, as a File for loadFile. One the host will not read as
 * over the limit becomes its stand-in, which loadFile refuses with its notice: no byte of it crossed.
 */
export async function readNativeFile(readFile, path) {
  try {
    return makeNativeFile(await readFile(path), path);
  } catch (error) {
    if (isTooLargeRefusal(error)) return tooLargeFile(fileNameOf(path), path);
    throw error;
  }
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
        const file = await readNativeFile(readFile, path);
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

const defaultWait = (ms) => new Promise((r) => setTimeout(r, ms));

// The operation `get()` names, once it is defined: asked for at once and then 100 ms apart, at most
// 100 more times; null when it never appears.
async function whenDefined(get, wait) {
  for (let attempt = 0; attempt <= 100; attempt += 1) {
    const operation = get();
    if (typeof operation === 'function') return operation;
    if (attempt < 100) await wait(100);
  }
  return null;
}

/** The notice for a file named at launch (or handed over by a second start) that cannot be read. */
export function launchFailureNotice(path, error) {
  const reason = String(error?.message ?? error ?? '');
  const missing = /\(os error 2\)|no such file/i.test(reason);
  const directory = /\(os error 21\)|is a directory/i.test(reason);
  const why = missing ? 'the file was not found' : directory ? 'it is a folder, not a file' : 'the file could not be read';
  return `Could not open ${fileNameOf(path)}: ${why}.`;
}

// A file the desktop named by path, outside any drop: read once, then handed to loadFile as soon as
// it exists. A file that cannot be read is told to the user by name (through `getNotify`'s notice,
// once the application script has published it), since they asked for it by name. Resolves once
// the open it started has ended (`whenOpenEnded`), so that the next named file does not cut it short.
async function openNamedFile(path, { readFile, getLoadFile, getNotify, wait, log, whenOpenEnded = async () => {} }) {
  let file;
  try {
    file = await readNativeFile(readFile, path);
  } catch (error) {
    log.error('open-with load failed:', error);
    if (getNotify) {
      const notify = await whenDefined(getNotify, wait);
      if (notify) notify(launchFailureNotice(path, error));
    }
    return;
  }
  const loadFile = await whenDefined(getLoadFile, wait);
  if (!loadFile) {
    log.error('window.loadFile not ready for open-with');
    return;
  }
  loadFile(file);
  await whenOpenEnded();
}

/**
 * The files named by path — the launch file, then those that later starts hand over — open one at a
 * time, in the order they came: the launch file first (the files handed over wait until it has been
 * asked for), each next one once the open before it has ended.
 */
export function createNamedFileQueue() {
  let tail = Promise.resolve();
  let launchTaken;
  const taken = new Promise((resolve) => (launchTaken = resolve));
  const add = (open) => {
    const turn = tail.then(open);
    tail = turn.catch(() => {});
    return turn;
  };
  return { add, taken, launchTaken };
}

// The application script's event for a document that has finished opening (its shell's status).
const DOCUMENT_SHOWN_EVENT = 'tavro:document-shown';

/**
 * Resolves once the open just started has ended: the document is shown (`target` hears the
 * application's event), or the loading overlay `overlay` has gone and stayed gone for `grace` ms
 * without that event (the open failed, or was refused, with its notice), or after `limit` ms.
 */
export function whenOpenEnded(target, overlay, { grace = 3000, limit = 120000, Observer = target?.MutationObserver } = {}) {
  return new Promise((resolve) => {
    let graceTimer = null;
    let observer = null;
    const finish = () => {
      target?.removeEventListener?.(DOCUMENT_SHOWN_EVENT, finish);
      observer?.disconnect();
      clearTimeout(graceTimer);
      clearTimeout(limitTimer);
      resolve();
    };
    const limitTimer = setTimeout(finish, limit);
    target?.addEventListener?.(DOCUMENT_SHOWN_EVENT, finish);
    const watch = () => {
      const shown = overlay?.classList.contains('active');
      if (shown) {
        clearTimeout(graceTimer);
        graceTimer = null;
      } else if (graceTimer === null) graceTimer = setTimeout(finish, grace);
    };
    if (overlay && typeof Observer === 'function') {
      observer = new Observer(watch);
      observer.observe(overlay, { attributes: true, attributeFilter: ['class'] });
    }
    watch();
  });
}

// The file given at launch: read once, then handed to loadFile as soon as it exists (100 ms apart,
// at most 100 more tries).
export async function openLaunchFile({ invoke, readFile, getLoadFile, getNotify = null, wait = defaultWait, log = console, queue = null, whenOpenEnded }) {
  let path = null;
  try {
    path = await invoke('take_pending_open_file');
  } catch {
    // nothing to open
  }
  const open = () => (path ? openNamedFile(path, { readFile, getLoadFile, getNotify, wait, log, whenOpenEnded }) : undefined);
  if (!queue) return open();
  const turn = queue.add(open);
  queue.launchTaken();
  return turn;
}

// A second start of the program on this profile hands its file to the running one, which opens it
// as it would have opened it at launch, after the files named before it.
const HANDED_FILE_EVENT = 'tavro://open-file';

export async function listenForHandedFiles({ listen, readFile, getLoadFile, getNotify = null, wait = defaultWait, log = console, queue = null, whenOpenEnded }) {
  try {
    await listen(HANDED_FILE_EVENT, ({ payload }) => {
      const path = payload && typeof payload.path === 'string' ? payload.path : '';
      if (!path) return undefined;
      const open = () => openNamedFile(path, { readFile, getLoadFile, getNotify, wait, log, whenOpenEnded });
      return queue ? queue.taken.then(() => queue.add(open)) : open();
    });
  } catch (error) {
    log.error('open-file listener failed:', error);
  }
}

// What the host found damaged at start and set aside (the settings file, the library database):
// told once, in one notice, as soon as the application script can show it.
export async function showStartNotices({ invoke, getNotify, wait = defaultWait, log = console }) {
  let texts;
  try {
    texts = await invoke('take_start_notices');
  } catch {
    return;
  }
  if (!Array.isArray(texts)) return;
  const shown = texts.filter((text) => typeof text === 'string' && text !== '');
  if (shown.length === 0) return;
  shown.forEach((text) => log.warn?.(text));
  const notify = await whenDefined(getNotify, wait);
  if (notify) notify(shown.join(' '));
}
