// The full-window loading overlay shown while a document opens: a message and a progress bar.

function overlayParts() {
  return {
    overlay: document.getElementById('loading'),
    bar: document.getElementById('loading-bar'),
    message: document.getElementById('loading-msg'),
  };
}

function clampPercent(pct) {
  const n = Number(pct);
  if (!Number.isFinite(n)) return null;
  return Math.min(100, Math.max(0, n));
}

/** Changes the message and the bar while the overlay shows; an absent part is left as it is. */
export function setLoadMsg(msg, pct) {
  const { bar, message } = overlayParts();
  if (message && msg !== undefined && msg !== null) message.textContent = String(msg);
  const percent = clampPercent(pct);
  if (bar && percent !== null) bar.style.width = `${percent}%`;
}

/** Shows the overlay with `msg` and the bar at `pct` percent (0 to 100). */
export function showLoading(msg, pct) {
  const { overlay } = overlayParts();
  overlay?.classList.add('active');
  overlay?.setAttribute('aria-hidden', 'false');
  setLoadMsg(msg, pct);
}

export function hideLoading() {
  const { overlay } = overlayParts();
  overlay?.classList.remove('active');
  overlay?.setAttribute('aria-hidden', 'true');
}

/** True while the overlay is up. */
export function isLoadingShown() {
  return Boolean(document.getElementById('loading')?.classList.contains('active'));
}
