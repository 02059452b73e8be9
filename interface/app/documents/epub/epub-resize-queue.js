// A new size for the reading area makes the renderer drop the sections on screen and show again the
// place it last reported. Done at once, that loses a place still being reached: a contents entry
// clicked, or a page turned, while the window or a panel changes size has its section dropped half
// drawn, and the renderer goes back to the page that was left, since its report of the new place
// comes only after the display. So a resize waits in the renderer's own queue behind the displays
// asked for before it, keeps the place those displays reached, and shows it again before any
// navigation asked for after it.

// Long enough for any section; a display that never settles must not hold the queue for ever.
const SHOW_AGAIN_LIMIT_MS = 20000;

// The renderer's own unqueued display runs inside the task; without it, the place is queued.
function showWithinTask(rendition, place, display) {
  if (typeof rendition._display !== 'function') {
    Promise.resolve(display.call(rendition, place)).catch(() => {});
    return undefined;
  }
  let timer;
  const limit = new Promise((resolve) => {
    timer = setTimeout(resolve, SHOW_AGAIN_LIMIT_MS);
  });
  const shown = Promise.resolve()
    .then(() => rendition._display(place))
    .catch((err) => console.warn('showing the EPUB place again after a resize failed:', err));
  return Promise.race([shown, limit]).finally(() => clearTimeout(timer));
}

/**
 * Makes `rendition.resize` wait for the displays already queued and keep the place on screen.
 * Sizes given while one resize waits replace its size: only the last of a run is laid out.
 */
export function queueResizes(rendition) {
  const resizeNow = rendition.resize?.bind(rendition);
  if (!resizeNow || typeof rendition.q?.enqueue !== 'function') return;
  let waiting = null;
  const applyWaiting = () => {
    const { width, height } = waiting;
    waiting = null;
    let place;
    try {
      place = rendition.currentLocation?.()?.start?.cfi;
    } catch {
      // nothing on screen yet: the renderer shows its last reported place, if any
    }
    // The renderer shows the place again only once it has reported one: after the first display it
    // may not have yet.
    const reported = !!rendition.location?.start;
    // The renderer asks for its place to be shown again at the end of its queue, behind whatever
    // navigation was asked for while this resize waited, and so undid it. The place is shown here,
    // within this task, and those navigations follow it.
    let again = place && !reported ? place : null;
    // The place is the first text on screen; a section shown from its top (its first lines under a
    // margin or a picture) stays at its top, not at that text.
    const scroller = rendition.manager?.container;
    const atTop = !!scroller && scroller.scrollTop <= 0;
    const display = rendition.display;
    rendition.display = (target) => {
      again = target ?? again;
      return Promise.resolve();
    };
    try {
      resizeNow(width, height, place);
    } catch (err) {
      console.warn('resizing the EPUB view failed:', err);
    } finally {
      rendition.display = display;
    }
    if (!again) return undefined;
    const shown = showWithinTask(rendition, again, display);
    if (!atTop) return shown;
    const keepTop = () => {
      if (rendition.manager?.container === scroller) scroller.scrollTop = 0;
    };
    // Shown within this task, or queued behind it.
    if (shown) return shown.then(keepTop);
    rendition.q.enqueue(keepTop);
    return undefined;
  };
  rendition.resize = (width, height) => {
    if (waiting) {
      waiting.width = width;
      waiting.height = height;
      return waiting.done;
    }
    waiting = { width, height };
    waiting.done = rendition.q.enqueue(applyWaiting);
    return waiting.done;
  };
}
