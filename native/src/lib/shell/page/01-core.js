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
  // Called by the host to push an event, to every listener or to those of one target label.
  deliver(event, payload, target = null) {
    for (const entry of listeners.get(event) || []) {
      try {
        entry(payload);
      } catch (error) {
        console.error('event handler failed:', error);
      }
    }
    deliverToEventListeners(event, payload, target);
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
// under the operation's name. Which of them the host carries out is decided by the grants; the
// interface itself uses none of them: its bridge reaches the host through `invoke` and `service`.
//
// Each row names the operation and how the member's positional arguments become the call's named
// keys: a plain name takes one argument, "...name" takes the rest as a list, and "&name" is a
// function kept in the page (a listener) that never crosses the channel. Arguments left undefined are
// not sent. Rows are grouped by namespace; the menu and tray rows follow the same form.
const CORE_NAMESPACES = {
  app: {
    getName: ['name'],
    getVersion: ['version'],
    getIdentifier: ['identifier'],
    getBundleType: ['bundle_type'],
    getShellVersion: ['shell_version'],
    supportsMultipleWindows: ['supports_multiple_windows'],
    registerListener: ['register_listener', 'event', '&handler'],
    removeListener: ['remove_listener', 'event', 'id'],
  },
  event: {
    // options: { target } — a window or web-view label whose targeted events the listener also hears.
    listen: ['listen', 'event', '&handler', 'options'],
    unlisten: ['unlisten', 'event', 'id'],
    emit: ['emit', 'event', 'payload'],
    emitTo: ['emit_to', 'target', 'event', 'payload'],
  },
  image: {
    new: ['new', 'rgba', 'width', 'height'],
    fromBytes: ['from_bytes', 'bytes'],
    fromPath: ['from_path', 'path'],
    rgba: ['rgba', 'rid'],
    size: ['size', 'rid'],
  },
  // Menus and menu items are resources (`rid`); items are given as the plain objects of their kind.
  menu: {
    new: ['new', 'options'],
    createDefault: ['create_default'],
    append: ['append', 'rid', 'items'],
    prepend: ['prepend', 'rid', 'items'],
    insert: ['insert', 'rid', 'items', 'position'],
    remove: ['remove', 'rid', 'item'],
    removeAt: ['remove_at', 'rid', 'position'],
    items: ['items', 'rid'],
    get: ['get', 'rid', 'id'],
    text: ['text', 'rid'],
    setText: ['set_text', 'rid', 'text'],
    isChecked: ['is_checked', 'rid'],
    setChecked: ['set_checked', 'rid', 'checked'],
    isEnabled: ['is_enabled', 'rid'],
    setEnabled: ['set_enabled', 'rid', 'enabled'],
    setIcon: ['set_icon', 'rid', 'icon'],
    setAccelerator: ['set_accelerator', 'rid', 'accelerator'],
    popup: ['popup', 'rid', 'at', 'window'],
    setAsAppMenu: ['set_as_app_menu', 'rid'],
    setAsWindowMenu: ['set_as_window_menu', 'rid', 'window'],
    setAsHelpMenu: ['set_as_help_menu', 'rid'],
    setAsWindowsMenu: ['set_as_windows_menu', 'rid'],
  },
  path: {
    resolveDirectory: ['resolve_directory', 'directory', 'path'],
    resolve: ['resolve', '...paths'],
    normalize: ['normalize', 'path'],
    join: ['join', '...paths'],
    dirname: ['dirname', 'path'],
    basename: ['basename', 'path', 'ext'],
    extname: ['extname', 'path'],
    isAbsolute: ['is_absolute', 'path'],
  },
  resources: { close: ['close', 'rid'] },
  // Tray icons are resources (`rid`) found again by their own `id`.
  tray: {
    new: ['new', 'options'],
    getById: ['get_by_id', 'id'],
    removeById: ['remove_by_id', 'id'],
    setIcon: ['set_icon', 'rid', 'icon'],
    setIconAsTemplate: ['set_icon_as_template', 'rid', 'asTemplate'],
    setIconWithTemplateFlag: ['set_icon_with_template_flag', 'rid', 'icon', 'asTemplate'],
    setMenu: ['set_menu', 'rid', 'menu'],
    setShowMenuOnLeftClick: ['set_show_menu_on_left_click', 'rid', 'onLeft'],
    setTempDirPath: ['set_temp_dir_path', 'rid', 'path'],
    setTitle: ['set_title', 'rid', 'title'],
    setTooltip: ['set_tooltip', 'rid', 'tooltip'],
    setVisible: ['set_visible', 'rid', 'visible'],
  },
  // Every web-view and window query takes the label of its web view or window, "main" when absent.
  webview: {
    getAll: ['get_all'],
    position: ['position', 'label'],
    size: ['size', 'label'],
    toggleDevtools: ['toggle_devtools', 'label'],
  },
  window: {
    title: ['title', 'label'],
    theme: ['theme', 'label'],
    scaleFactor: ['scale_factor', 'label'],
    innerPosition: ['inner_position', 'label'],
    outerPosition: ['outer_position', 'label'],
    innerSize: ['inner_size', 'label'],
    outerSize: ['outer_size', 'label'],
    currentMonitor: ['current_monitor', 'label'],
    primaryMonitor: ['primary_monitor', 'label'],
    availableMonitors: ['available_monitors', 'label'],
    monitorFromPoint: ['monitor_from_point', 'x', 'y', 'label'],
    cursorPosition: ['cursor_position', 'label'],
    getAllWindows: ['get_all_windows'],
    activityName: ['activity_name', 'label'],
    sceneIdentifier: ['scene_identifier', 'label'],
    isAlwaysOnTop: ['is_always_on_top', 'label'],
    isClosable: ['is_closable', 'label'],
    isDecorated: ['is_decorated', 'label'],
    isEnabled: ['is_enabled', 'label'],
    isFocused: ['is_focused', 'label'],
    isFullscreen: ['is_fullscreen', 'label'],
    isMaximizable: ['is_maximizable', 'label'],
    isMaximized: ['is_maximized', 'label'],
    isMinimizable: ['is_minimizable', 'label'],
    isMinimized: ['is_minimized', 'label'],
    isResizable: ['is_resizable', 'label'],
    isVisible: ['is_visible', 'label'],
    toggleMaximize: ['toggle_maximize', 'label'],
  },
};

// Listeners the page registered through the event and app namespaces, by the id the host gave them.
const eventListeners = new Map(); // id -> { event, target, handler }
// The host pushes no application event on this desktop; a registered handler is held until removed.
const appListeners = new Map(); // id -> { event, handler }

// What the page keeps of a call whose row has a kept function: the answer is the host's id.
const KEPT_HANDLERS = {
  'event.listen': (id, wire, kept) => {
    eventListeners.set(id, { event: wire.event, target: wire.options?.target ?? null, handler: kept.handler });
  },
  'event.unlisten': (answer, wire) => eventListeners.delete(wire.id),
  'app.register_listener': (id, wire, kept) => appListeners.set(id, { event: wire.event, handler: kept.handler }),
  'app.remove_listener': (answer, wire) => appListeners.delete(wire.id),
};

function isNode(value) {
  return (typeof Node === 'function' && value instanceof Node) || (typeof Window === 'function' && value instanceof Window);
}

// Checks that a value can cross the channel as JSON, and gives it in that form: byte buffers nested
// in an object or a list become lists of numbers (a top-level one travels as a binary body).
function crossable(value, where, seen = new Set()) {
  if (typeof value === 'function') throw new TypeError(where + ' is a function, which cannot be sent to the host');
  if (typeof value === 'symbol' || typeof value === 'bigint') {
    throw new TypeError(where + ' is a ' + typeof value + ', which cannot be sent to the host');
  }
  if (value === null || typeof value !== 'object') return value;
  if (isNode(value)) throw new TypeError(where + ' is a page element, which cannot be sent to the host');
  if (isBytes(value)) return Array.from(asUint8Array(value));
  if (seen.has(value)) throw new TypeError(where + ' refers to itself, which cannot be sent to the host');
  seen.add(value);
  let copy;
  if (Array.isArray(value)) {
    copy = value.map((member, index) => crossable(member, where + '[' + index + ']', seen));
  } else if (typeof value.toJSON === 'function') {
    copy = crossable(value.toJSON(), where, seen);
  } else {
    copy = {};
    for (const [key, member] of Object.entries(value)) {
      if (member !== undefined) copy[key] = crossable(member, where + '.' + key, seen);
    }
  }
  seen.delete(value);
  return copy;
}

// The named arguments of one call, read from the member's positional arguments by its row.
function namedArguments(label, keys, given) {
  const wire = {};
  const kept = {};
  keys.forEach((key, index) => {
    if (key.startsWith('...')) {
      const name = key.slice(3);
      wire[name] = given.slice(index).map((value, at) => crossable(value, label + ': argument ' + name + '[' + at + ']'));
    } else if (key.startsWith('&')) {
      const name = key.slice(1);
      if (typeof given[index] !== 'function') throw new TypeError(label + ': argument ' + name + ' must be a function');
      kept[name] = given[index];
    } else if (given[index] !== undefined) {
      const where = label + ': argument ' + key;
      wire[key] = isBytes(given[index]) ? given[index] : crossable(given[index], where);
    }
  });
  return { wire, kept };
}

function coreMember(name, member, [operation, ...keys]) {
  const label = name + '.' + member;
  const keep = KEPT_HANDLERS[name + '.' + operation];
  return (...given) => {
    let call;
    try {
      call = namedArguments(label, keys, given);
    } catch (error) {
      return Promise.reject(error);
    }
    const answer = internals.service(name, operation, call.wire);
    return keep ? answer.then((value) => (keep(value, call.wire, call.kept), value)) : answer;
  };
}

for (const [name, rows] of Object.entries(CORE_NAMESPACES)) {
  const members = {};
  for (const [member, row] of Object.entries(rows)) members[member] = coreMember(name, member, row);
  published.addNamespace(name, members);
}

// An event the host pushes reaches the internal listeners and those registered through the event
// namespace: every one of its name when it is sent to all, and, when it is sent to a label, those
// that listen for every target or for that label.
function deliverToEventListeners(event, payload, target) {
  for (const [id, entry] of eventListeners) {
    if (entry.event !== event) continue;
    if (target != null && entry.target != null && entry.target !== target) continue;
    try {
      entry.handler({ event, id, payload });
    } catch (error) {
      console.error('event handler failed:', error);
    }
  }
}

Object.defineProperty(window, '__TAVRO_INTERNALS__', {
  value: published,
  writable: false,
  configurable: false,
  enumerable: false,
});
