// Runs at the start of every page load, before the page's own scripts, inside a closure that holds
// this load's channel secret (`channelSecret`). It publishes the shell's internal object; the
// interface's own bridge is built on it. The secret never leaves this closure.
'use strict';

const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tavro;
const pageFetch = window.fetch.bind(window);
const blobEndpoint = new URL('/__ipc/blob', location.href).href;
const BLOB_KEY = '__tavro_blob';
const listeners = new Map();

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

// Calls waiting for their result, by call id. The host acknowledges each message at once and delivers
// the result later through `settle`, as the JSON text of {ok, value} or {ok, error}.
const waiting = new Map();
let lastCall = 0;

function finish(call, envelope) {
  const entry = waiting.get(call);
  if (!entry) return;
  waiting.delete(call);
  if (envelope && envelope.ok === true) entry.resolve(envelope.value);
  // Rejections are plain texts, as the page expects.
  else entry.reject(envelope && typeof envelope.error === 'string' ? envelope.error : 'The host gave no answer');
}

function post(message) {
  if (!handler) return Promise.reject('The desktop bridge is not available');
  const call = ++lastCall;
  const result = new Promise((resolve, reject) => waiting.set(call, { resolve, reject }));
  handler.postMessage(Object.assign({ secret: channelSecret, binary: true }, message, { call })).then(
    (ack) => {
      // Accepted: the result follows through settle (it may even have arrived already).
      if (!(ack && ack.accepted === call)) finish(call, ack);
    },
    (error) => finish(call, { ok: false, error: String((error && error.message) || error) }),
  );
  return result.then(fromWire);
}

const internals = {
  invoke(command, args = {}) {
    return toWire(args).then((wire) => post({ kind: 'command', name: String(command), args: wire }));
  },
  // The same call with byte buffers as JSON arrays of numbers (the older wire form).
  invokeJson(command, args = {}) {
    return post({ kind: 'command', name: String(command), args, binary: false });
  },
  service(service, operation, args = {}) {
    return toWire(args).then((wire) =>
      post({ kind: 'service', service: String(service), operation: String(operation), args: wire }));
  },
  listen(event, callback) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = (payload) => callback({ event, payload });
    listeners.get(event).add(entry);
    return Promise.resolve(() => listeners.get(event)?.delete(entry));
  },
  // Called by the host with the result of a call, as JSON text.
  settle(secret, call, text) {
    if (secret !== channelSecret || !waiting.has(call)) return;
    let envelope;
    try {
      envelope = JSON.parse(text);
    } catch {
      envelope = { ok: false, error: 'The host gave an unreadable answer' };
    }
    finish(call, envelope);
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

Object.defineProperty(window, '__TAVRO_INTERNALS__', {
  value: Object.freeze(internals),
  writable: false,
  configurable: false,
  enumerable: false,
});
