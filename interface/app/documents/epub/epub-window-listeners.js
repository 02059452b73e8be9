// The EPUB renderer's view manager puts two listeners on the page's window that it never takes off:
// an "unload" listener it binds afresh (so it cannot remove it) and the "orientationchange"
// listener of its stage (removed under a misspelt event name). Both hold the manager, and through
// it the rendition, the book, its archive and the bytes of the file, so every EPUB opened stayed in
// memory for the rest of the run. Here the manager's own add and remove steps are wrapped, once:
// what it adds to the window while it adds its listeners is noted, and taken off again when it
// removes them, which its teardown (`destroy`, run by the reader's reset) does.

const MENDED = Symbol('window listeners released');

/** Runs `step` and returns the listeners it added to `win` (its own add is used all the while). */
function noteWindowListeners(win, step) {
  const added = [];
  const hadOwn = Object.prototype.hasOwnProperty.call(win, 'addEventListener');
  const ownAdd = win.addEventListener;
  win.addEventListener = function noted(type, listener, options) {
    added.push({ type, listener, options });
    return ownAdd.call(this, type, listener, options);
  };
  try {
    step();
  } finally {
    if (hadOwn) win.addEventListener = ownAdd;
    else delete win.addEventListener;
  }
  return added;
}

/**
 * Makes the view managers of class `Manager` (the renderer's default one) take off, when they
 * remove their listeners, every listener they put on `win`. Idempotent; a class without the two
 * steps is left as it is.
 */
export function releaseManagerWindowListeners(Manager, win = globalThis.window) {
  const proto = Manager?.prototype;
  if (!proto || !win || proto[MENDED]) return;
  const add = proto.addEventListeners;
  const remove = proto.removeEventListeners;
  if (typeof add !== 'function' || typeof remove !== 'function') return;
  proto[MENDED] = true;
  proto.addEventListeners = function addEventListeners(...args) {
    let result;
    const added = noteWindowListeners(win, () => {
      result = add.apply(this, args);
    });
    this._windowListeners = [...(this._windowListeners ?? []), ...added];
    return result;
  };
  proto.removeEventListeners = function removeEventListeners(...args) {
    try {
      return remove.apply(this, args);
    } finally {
      const orientation = this.stage?.orientationChangeFunc;
      const own = this._windowListeners ?? [];
      this._windowListeners = [];
      if (orientation) own.push({ type: 'orientationchange', listener: orientation, options: false });
      for (const { type, listener, options } of own) win.removeEventListener(type, listener, options);
    }
  };
}

/** The renderer's default view manager, from the published renderer `ePub`, or null. */
export function defaultViewManagerOf(ePub) {
  try {
    return ePub?.Rendition?.prototype?.requireManager?.('default') ?? null;
  } catch {
    return null;
  }
}
