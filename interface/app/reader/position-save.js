// The delayed save of the reading position: every progress update of a library book restarts one
// timer, and only when the pages have stood still for 3 seconds is the position written, once.
// The save is bound to the book it was scheduled for, so a pending save never writes the page of
// one book into the record of the next.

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
      }, delay);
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
 * Appends a page visit to the running session's log. The log is kept whole for the session: the
 * session's reading-time figures are worked out from every visit, so nothing is trimmed here.
 */
export function appendPageVisit(log, page, ts) {
  const visits = Array.isArray(log) ? log : [];
  visits.push({ page, ts });
  return visits;
}
