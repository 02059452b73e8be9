// Every navigation the user or a caller asks for (a page turn, a page number, a contents entry, a
// search hit, a highlight, a link) takes the next number in `state._navigation`. A step that runs
// late on behalf of a navigation or of an open (a stored page applied after the first page, a
// place shown again once a section's pictures have their size, a resize's return to its place, the
// page shown again after a refused section) keeps the number current when it was asked for and
// does nothing once a newer navigation has been asked for: the newest navigation always wins.

import { state } from '../shell/state.js';

/** Marks a new navigation; returns its number. */
export function beginNavigation(s = state) {
  s._navigation = (Number(s._navigation) || 0) + 1;
  return s._navigation;
}

/** The number of the newest navigation asked for. */
export function currentNavigation(s = state) {
  return Number(s._navigation) || 0;
}

/** Whether no navigation has been asked for since `stamp` was taken. */
export function isCurrentNavigation(stamp, s = state) {
  return stamp === currentNavigation(s);
}

// The EPUB renderer's own display of each rendition, without the navigation mark.
const plainDisplays = new WeakMap();

/**
 * Whether the rendition's previous ('prev') or next ('next') step leads anywhere. In the
 * scrolled-document flow a step shows the section before the first one on screen, or after the
 * last one; with none there, or nothing shown yet, the renderer moves nothing. While the renderer
 * still has steps queued, where it will stand is not known yet, and the step counts as one that moves.
 */
export function renditionCanStep(rendition, direction) {
  try {
    const queue = rendition?.q;
    if (queue && (queue.running || queue._q?.length)) return true;
    const views = rendition?.manager?.views;
    const view = direction === 'prev' ? views?.first?.() : views?.last?.();
    const section = view?.section;
    if (!section) return false;
    return Boolean(direction === 'prev' ? section.prev?.() : section.next?.());
  } catch {
    return true;
  }
}

/**
 * Makes every display, next and previous step asked of the EPUB rendition a navigation. The
 * renderer's link clicks, the contents, the page turns and the jumps all ask through these. A
 * previous or next step with no section to go to is no navigation: it leaves every late step of
 * the navigation before it (a contents entry still landing) alone.
 */
export function markRenditionNavigations(rendition, s = state) {
  for (const name of ['display', 'next', 'prev']) {
    const step = rendition[name]?.bind(rendition);
    if (!step) continue;
    if (name === 'display') plainDisplays.set(rendition, step);
    rendition[name] = (...args) => {
      if (name === 'display' || renditionCanStep(rendition, name)) beginNavigation(s);
      return step(...args);
    };
  }
}

/**
 * Shows `target` again on behalf of the navigation `stamp`, once a wait is over: nothing (null)
 * when a newer navigation has been asked for since. Not a navigation of its own.
 */
export function displayAgainFor(rendition, stamp, target, s = state) {
  if (!isCurrentNavigation(stamp, s)) return Promise.resolve(null);
  const show = plainDisplays.get(rendition) ?? ((place) => rendition.display(place));
  return Promise.resolve(show(target));
}
