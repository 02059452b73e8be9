// The delayed save of the reading position: every progress update of a library book restarts one
// timer, and only when the pages have stood still for 3 seconds is the position written, once.
// The save is bound to the book it was scheduled for, so a pending save never writes the page of
// one book into the record of the next.

import { scaledMs } from '../shell/time-scale.js';

export const POSITION_SAVE_DELAY_MS = 3000;

/**
 * @param {object} options
 * @param {(position: {libId: string, page: number}) => unknown} options.save writes the position
 * @param {number} [options.delay]
 * @param {(err: unknown) => void} [options.report] errors of the save are only reported
 */
export function createPositionSaver({ save, delay = POSITION_SAVE_DELAY_MS, report = () => {} }) {
  let timer = null;
  let pendingPosition = null;
  function run(position) {
    try {
      const outcome = save(position);
      if (outcome && typeof outcome.catch === 'function') outcome.catch(report);
    } catch (err) {
      report(err);
    }
  }
  function cancel() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    pendingPosition = null;
  }
  return {
    /** Restarts the wait for the given book and page. */
    schedule(libId, page) {
      cancel();
      pendingPosition = { libId, page };
      timer = setTimeout(() => {
        const position = pendingPosition;
        timer = null;
        pendingPosition = null;
        run(position);
      }, scaledMs(delay));
    },
    /** Writes a pending position at once (before another book replaces the open one). */
    flush() {
      const position = pendingPosition;
      cancel();
      if (position) run(position);
    },
    cancel,
    get pending() {
      return timer !== null;
    },
  };
}

/**
 * Whether the reading position may be saved now. A book reopened at its stored page first shows
 * another page (its first page, its title section) until it reaches the stored one; saving that
 * would overwrite the stored position. `state._resumeTarget`, set by a loader that resumes, holds
 * the saves until the page shown is the target, and is then released.
 */
export function positionMayBeSaved(state) {
  const target = state._resumeTarget;
  if (!target) return true;
  if (state.currentPage !== target) return false;
  state._resumeTarget = null;
  return true;
}

/**
 * The page a loader resumes at, within 1..total, and holds position saves until it is shown
 * (see positionMayBeSaved). Returns 1 when there is nothing to resume.
 */
export function holdForResume(state, resumePage, total) {
  const page = Math.floor(Number(resumePage)) || 1;
  const target = total > 0 ? Math.min(Math.max(1, page), total) : 1;
  state._resumeTarget = target > 1 ? target : null;
  return target;
}

/**
 * Appends a page visit to the running session's log. The log is kept whole for the session: the
 * session's reading-time figures are worked out from every visit, so nothing is trimmed here.
 */
export function appendPageVisit(log, page, ts) {
  const visits = Array.isArray(log) ? log : [];
  visits.push({ page, ts });
  return visits;
}
