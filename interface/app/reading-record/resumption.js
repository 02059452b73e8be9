// The resumption card: at start-up, a floating card offers to continue the library book read most
// recently, with its page, percentage and how long ago; it goes away by itself after 8 seconds.
import { libGetResumable } from '../library/db.js';
import { openFromLibrary } from '../library/reopen.js';
import { timeAgo } from '../library-view/labels.js';

export const RESUMPTION_SHOWN_MS = 8000;
export const RESUMPTION_FADE_MS = 280;
const TITLE_LIMIT = 32;
const TITLE_CUT = 30;

let resumptionTimer = null;

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/**
 * The record to offer: of those with a last page above 1 and a known page count, the one opened
 * last (the library's order breaks ties); none when it was opened less than a minute ago.
 */
export function pickResumption(records, now = Date.now()) {
  let best = null;
  for (const record of records ?? []) {
    if (!record || !(record.lastPage > 1) || !(record.totalPages > 0)) continue;
    if (!best || (record.lastOpened ?? 0) > (best.lastOpened ?? 0)) best = record;
  }
  if (!best) return null;
  if ((now - (best.lastOpened ?? 0)) / 60000 < 1) return null;
  return best;
}

/** The card's title and line for `record`. */
export function resumptionText(record, now = Date.now()) {
  const title = String(record.title);
  const percent = Math.round((record.lastPage / record.totalPages) * 100);
  return {
    title: title.length > TITLE_LIMIT ? `${title.slice(0, TITLE_CUT)}…` : title,
    line: `p.${record.lastPage}/${record.totalPages} · ${percent}% · ${timeAgo(record.lastOpened, now)}`,
  };
}

export function dismissResumption() {
  clearTimeout(resumptionTimer);
  resumptionTimer = null;
  const card = byId('resumption-card');
  if (!card) return;
  card.classList.remove('visible');
  setTimeout(() => {
    if (!card.classList.contains('visible')) card.style.display = 'none';
  }, RESUMPTION_FADE_MS);
}

/** Fills and shows the card when there is a book to continue; any failure leaves it hidden. */
export async function checkResumption({ readLibrary = libGetResumable, open = openFromLibrary, now = Date.now() } = {}) {
  try {
    const record = pickResumption(await readLibrary(), now);
    if (!record) return;
    if (!record.title) return;
    const card = byId('resumption-card');
    const titleEl = byId('res-title');
    const lineEl = byId('res-sub');
    const button = byId('res-btn');
    if (!card || !titleEl || !lineEl || !button) return;
    const { title, line } = resumptionText(record, now);
    titleEl.textContent = title;
    lineEl.textContent = line;
    const id = record.id;
    button.onclick = () => {
      dismissResumption();
      open(id);
    };
    card.style.display = 'flex';
    globalThis.requestAnimationFrame(() => card.classList.add('visible'));
    clearTimeout(resumptionTimer);
    resumptionTimer = setTimeout(dismissResumption, RESUMPTION_SHOWN_MS);
  } catch (err) {
    console.warn('the resumption card could not be prepared:', err);
  }
}

export function showResumptionCard() {
  return checkResumption();
}

/** Binds the card's cross; called once from the subsystem's set-up. */
export function bindResumptionCard(doc = globalThis.document) {
  const cross = doc?.querySelector('#resumption-card .res-dismiss');
  if (cross && !cross._tavroBound) {
    cross._tavroBound = true;
    cross.addEventListener('click', dismissResumption);
  }
}
