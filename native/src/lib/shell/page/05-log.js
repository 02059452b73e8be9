// The `log` namespace. The host registers no log service and writes no log, so every call is
// refused and its promise rejects; the page's diagnostics go to the web view's console instead.
'use strict';

const logging = window.__TAVRO_INTERNALS__;
if (logging) {
  const LEVELS = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 };
  const entry = (level) => (message, options = {}) =>
    logging.service('log', 'log', { level: LEVELS[level], message: String(message ?? ''), ...options });
  logging.addNamespace('log', {
    trace: entry('trace'),
    debug: entry('debug'),
    info: entry('info'),
    warn: entry('warn'),
    error: entry('error'),
    attachConsole: () => logging.service('log', 'attach_console', {}),
  });
}
