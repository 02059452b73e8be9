// The single transient notice line. A new notice replaces the text of the one showing; the line
// hides a fixed time after the last call, so a burst of notices shows only the last text.

export const NOTICE_VISIBLE_MS = 2800;

let hideTimer = null;

function noticeElement() {
  let el = document.getElementById('notif');
  if (!el) {
    el = document.createElement('div');
    el.id = 'notif';
    el.setAttribute('role', 'status');
    el.setAttribute('aria-live', 'polite');
    document.body.appendChild(el);
  }
  return el;
}

/** Shows `msg` as plain text until 2,800 ms after the last call. Never throws. */
export function notify(msg) {
  try {
    const el = noticeElement();
    el.textContent = msg === null || msg === undefined ? '' : String(msg);
    el.classList.add('show');
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      hideTimer = null;
      el.classList.remove('show');
    }, NOTICE_VISIBLE_MS);
  } catch (err) {
    console.error('notify failed:', err);
  }
}
