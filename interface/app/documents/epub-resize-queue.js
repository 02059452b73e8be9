// A new size for the reading area makes the renderer drop the sections on screen and show again the
// place it last reported. Done at once, that loses a place still being reached: a contents entry
// clicked, or a page turned, while the window or a panel changes size has its section dropped half
// drawn, and the renderer goes back to the page that was left, since its report of the new place
// comes only after the display. So a resize waits in the renderer's own queue behind the displays
// asked for before it, and then keeps the place those displays reached.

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
    try {
      resizeNow(width, height, place);
      if (place && !reported) Promise.resolve(rendition.display(place)).catch(() => {});
    } catch (err) {
      console.warn('resizing the EPUB view failed:', err);
    }
    // Nothing is returned: the display the resize asks for queues behind this task, and a task
    // that waited on it would hold the queue for ever.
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
