// Runs at the start of every page load, before the page's own scripts, inside a closure that holds
// this load's channel secret (`channelSecret`). It publishes the shell's internal object; the
// interface's own bridge is built on it. The secret never leaves this closure.
'use strict';

const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavro;
const pageFetch = window.fetch.bind(window);
const blobEndpoint = new URL('/__ipc/blob', location.href).href;
const BLOB_KEY = '__tavro_blob';
const listeners = new Map();

// The page-bytes extension's functions (send, receive), when the shell loaded it: buffers then move
// as memory files instead of request bodies. Taken off the window before the page's own scripts run.
const pageBytes = (() => {
  const found = window.__tavroPageBytes;
  try {
    delete window.__tavroPageBytes;
  } catch {
    // not removable: it still needs the secret
  }
  return found && typeof found.send === 'function' && typeof found.receive === 'function' ? found : null;
})();

// The extension answers from outside any script task; settling from a timer task lets the waiting
// code run at once rather than at the next unrelated task.
function throughPageBytes(method, ...args) {
  return new Promise((resolve, reject) => {
    pageBytes[method](
      channelSecret,
      ...args,
      (value) => setTimeout(resolve, 0, value),
      (error) => setTimeout(reject, 0, String(error)),
    );
  });
}

// Pieces of the extension's path: each copy into or out of a memory file holds the page's script
// thread for a few milliseconds only.
const PAGE_BYTES_PIECE = 16 * 1024 * 1024;

async function sendThroughPageBytes(bytes) {
  let id = await throughPageBytes('send', bytes.subarray(0, PAGE_BYTES_PIECE), '');
  for (let offset = PAGE_BYTES_PIECE; offset < bytes.length; offset += PAGE_BYTES_PIECE) {
    id = await throughPageBytes('send', bytes.subarray(offset, offset + PAGE_BYTES_PIECE), id);
  }
  return id;
}

async function receiveThroughPageBytes(id, size) {
  const bytes = new Uint8Array(size);
  let offset = 0;
  do {
    const count = await throughPageBytes('receive', id, bytes.subarray(offset, offset + PAGE_BYTES_PIECE), offset);
    if (!(count > 0)) break;
    offset += count;
  } while (offset < size);
  if (offset !== size) throw 'The bytes arrived incomplete';
  return bytes;
}

function isBytes(value) {
  return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
}

function asUint8Array(value) {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return new Uint8Array(value.buffer, value.byteOffset, value.byteLength);
}

// Large buffers move in pieces, so that no single copy holds the page's script thread for long.
const PIECE_BYTES = 4 * 1024 * 1024;

async function transfer(url, init) {
  const response = await pageFetch(url, init);
  if (!response.ok) throw 'The host refused the transfer (' + response.status + ')';
  return response;
}

async function uploadBytes(value) {
  const bytes = asUint8Array(value);
  if (pageBytes) return sendThroughPageBytes(bytes);
  const post = (url, piece) =>
    transfer(url, {
      method: 'POST',
      headers: { 'X-Tavro-Secret': channelSecret, 'Content-Type': 'application/octet-stream' },
      body: piece,
    }).then((response) => response.json());
  const { id } = await post(blobEndpoint, bytes.subarray(0, PIECE_BYTES));
  for (let offset = PIECE_BYTES; offset < bytes.length; offset += PIECE_BYTES) {
    await post(blobEndpoint + '/' + encodeURIComponent(id), bytes.subarray(offset, offset + PIECE_BYTES));
  }
  return id;
}

async function downloadBytes(id, size) {
  if (pageBytes && size >= 0) return receiveThroughPageBytes(id, size);
  const url = blobEndpoint + '/' + encodeURIComponent(id);
  const headers = { 'X-Tavro-Secret': channelSecret };
  if (!(size > PIECE_BYTES)) return new Uint8Array(await (await transfer(url, { headers })).arrayBuffer());
  const bytes = new Uint8Array(size);
  for (let offset = 0; offset < size; offset += PIECE_BYTES) {
    const piece = await transfer(url + '?offset=' + offset + '&length=' + PIECE_BYTES, { headers });
    bytes.set(new Uint8Array(await piece.arrayBuffer()), offset);
  }
  return bytes;
}

// Byte buffers travel as request bodies; the call carries only their ids.
async function toWire(args) {
  const wire = {};
  for (const [key, value] of Object.entries(args || {})) {
    wire[key] = isBytes(value) ? { [BLOB_KEY]: await uploadBytes(value) } : value;
  }
  return wire;
}

function isBlobReference(value) {
  return value && typeof value === 'object' && !Array.isArray(value) && typeof value[BLOB_KEY] === 'string';
}

// A byte result, or byte members of an object result (a response body), arrive as parked blobs.
async function fromWire(value) {
  if (isBlobReference(value)) return downloadBytes(value[BLOB_KEY], value.size);
  if (value && typeof value === 'object' && !Array.isArray(value)) {
    for (const [key, member] of Object.entries(value)) {
      if (isBlobReference(member)) value[key] = await downloadBytes(member[BLOB_KEY], member.size);
    }
  }
  return value;
}

// The host answers every call with the JSON text of {ok, value} or {ok, error}, carried as the
// message of the reply (never as a script value, which WebKit cannot deliver safely after a quiet
// spell). The text is parsed here.
function readAnswer(text) {
  try {
    const envelope = JSON.parse(text);
    if (envelope && typeof envelope === 'object' && typeof envelope.ok === 'boolean') return envelope;
  } catch {
    // not an answer of the host: WebKit's own failure to send the message
  }
  return { ok: false, error: String(text || 'The host gave no answer') };
}

async function post(message) {
  if (!handler) throw 'The desktop bridge is not available';
  let envelope = null;
  try {
    await handler.postMessage(Object.assign({ secret: channelSecret, binary: true }, message));
  } catch (error) {
    envelope = readAnswer(error && typeof error.message === 'string' ? error.message : error);
  }
  if (envelope && envelope.ok === true) return fromWire(envelope.value);
  // Rejections are plain texts, as the page expects.
  throw envelope && typeof envelope.error === 'string' ? envelope.error : 'The host gave no answer';
}

// The bytes of files the host read for the page, by buffer. A save of those very bytes into the
// library asks the host to copy the file instead of sending the bytes back; the host copies only a
// file that is still what it read, and otherwise the bytes are sent after all.
const readSources = new WeakMap();

function readSourceOf(bytes) {
  const source = bytes instanceof Uint8Array ? readSources.get(bytes) : undefined;
  return source && source.size === bytes.byteLength ? source.path : null;
}

function sendCommand(command, args) {
  return toWire(args).then((wire) => post({ kind: 'command', name: String(command), args: wire }));
}

const internals = {
  invoke(command, args = {}) {
    const from = command === 'book_save' && args ? readSourceOf(args.bytes) : null;
    if (from === null) return sendCommand(command, args);
    return post({ kind: 'command', name: 'book_save', args: { id: args.id, from } }).catch(() =>
      sendCommand(command, args));
  },
  // The same call with byte buffers as JSON arrays of numbers (the older wire form).
  invokeJson(command, args = {}) {
    return post({ kind: 'command', name: String(command), args, binary: false });
  },
  service(service, operation, args = {}) {
    const answer = toWire(args).then((wire) =>
      post({ kind: 'service', service: String(service), operation: String(operation), args: wire }));
    if (service !== 'fs' || operation !== 'read_file' || typeof args?.path !== 'string') return answer;
    return answer.then((bytes) => {
      if (bytes instanceof Uint8Array) readSources.set(bytes, { path: args.path, size: bytes.byteLength });
      return bytes;
    });
  },
  listen(event, callback) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => callback({ event, payload });
    listeners.get(event).add(entry);
    return Promise.resolve(() => listeners.get(event)?.delete(entry));
  },
  // Called by the host to push an event.
  deliver(event, payload) {
    for (const entry of listeners.get(event) || []) {
      try {
        entry(payload);
      } catch (error) {
        console.error('event handler failed:', error);
      }
    }
  },
};

// The core namespaces below and the services' page scripts (dialog, file system, HTTP, log, opener,
// SQL, store) each add one
// namespace of thin functions over `service`. A namespace is set once and frozen; no member of this
// object can be replaced or removed afterwards, by those scripts or by the page.
const published = {};
function fixed(name, value) {
  Object.defineProperty(published, name, { value, writable: false, configurable: false, enumerable: true });
}
for (const [name, member] of Object.entries(internals)) fixed(name, member);
fixed('addNamespace', (name, members) => {
  if (typeof name !== 'string' || Object.prototype.hasOwnProperty.call(published, name)) return false;
  fixed(name, Object.freeze(Object.assign(Object.create(null), members)));
  return true;
});

// The shell's core operations, one namespace per group, each member a call of the group's service
// under the operation's name. The grants decide which the page may call; the host builds none of
// these groups, so each call is refused with the grants' text, as the log namespace's calls are.
// The interface itself uses none of them: its bridge reaches the host through `invoke` and `service`.
const CORE_NAMESPACES = {
  app: {
    getName: 'name', getVersion: 'version', getIdentifier: 'identifier', getBundleType: 'bundle_type',
    getShellVersion: 'shell_version', supportsMultipleWindows: 'supports_multiple_windows',
    registerListener: 'register_listener', removeListener: 'remove_listener',
  },
  event: { listen: 'listen', unlisten: 'unlisten', emit: 'emit', emitTo: 'emit_to' },
  image: { new: 'new', fromBytes: 'from_bytes', fromPath: 'from_path', rgba: 'rgba', size: 'size' },
  menu: {
    new: 'new', createDefault: 'create_default', append: 'append', prepend: 'prepend', insert: 'insert',
    remove: 'remove', removeAt: 'remove_at', items: 'items', get: 'get', text: 'text', setText: 'set_text',
    isChecked: 'is_checked', setChecked: 'set_checked', isEnabled: 'is_enabled', setEnabled: 'set_enabled',
    setIcon: 'set_icon', setAccelerator: 'set_accelerator', popup: 'popup', setAsAppMenu: 'set_as_app_menu',
    setAsWindowMenu: 'set_as_window_menu', setAsHelpMenu: 'set_as_help_menu',
    setAsWindowsMenu: 'set_as_windows_menu',
  },
  path: {
    resolveDirectory: 'resolve_directory', resolve: 'resolve', normalize: 'normalize', join: 'join',
    dirname: 'dirname', basename: 'basename', extname: 'extname', isAbsolute: 'is_absolute',
  },
  tray: {
    new: 'new', getById: 'get_by_id', removeById: 'remove_by_id', setIcon: 'set_icon',
    setIconAsTemplate: 'set_icon_as_template', setIconWithTemplateFlag: 'set_icon_with_template_flag',
    setMenu: 'set_menu', setShowMenuOnLeftClick: 'set_show_menu_on_left_click',
    setTempDirPath: 'set_temp_dir_path', setTitle: 'set_title', setTooltip: 'set_tooltip', setVisible: 'set_visible',
  },
  webview: { getAll: 'get_all', position: 'position', size: 'size', toggleDevtools: 'toggle_devtools' },
  window: {
    title: 'title', theme: 'theme', scaleFactor: 'scale_factor', innerPosition: 'inner_position',
    outerPosition: 'outer_position', innerSize: 'inner_size', outerSize: 'outer_size',
    currentMonitor: 'current_monitor', primaryMonitor: 'primary_monitor', availableMonitors: 'available_monitors',
    monitorFromPoint: 'monitor_from_point', cursorPosition: 'cursor_position', getAllWindows: 'get_all_windows',
    activityName: 'activity_name', sceneIdentifier: 'scene_identifier', isAlwaysOnTop: 'is_always_on_top',
    isClosable: 'is_closable', isDecorated: 'is_decorated', isEnabled: 'is_enabled', isFocused: 'is_focused',
    isFullscreen: 'is_fullscreen', isMaximizable: 'is_maximizable', isMaximized: 'is_maximized',
    isMinimizable: 'is_minimizable', isMinimized: 'is_minimized', isResizable: 'is_resizable',
    isVisible: 'is_visible', toggleMaximize: 'toggle_maximize',
  },
};
for (const [name, operations] of Object.entries(CORE_NAMESPACES)) {
  const members = {};
  for (const [member, operation] of Object.entries(operations)) {
    // No argument is sent: no group has a service to read one, and a function or a node given as
    // one would never cross the channel.
    members[member] = () => internals.service(name, operation, {});
  }
  published.addNamespace(name, members);
}

Object.defineProperty(window, '__TAVRO_INTERNALS__', {
  value: published,
  writable: false,
  configurable: false,
  enumerable: false,
});
