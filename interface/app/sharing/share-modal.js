// Sharing: the share modal with its choice of text and preview, sending a text to a service's share
// page in the desktop's browser or to the clipboard, and the fixed recommendation of the reader.
import { state, isDocumentOpen } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { getCachedWordCount } from '../shell/status.js';
import { getCurrentBookKey } from '../annotations/records.js';
import { copyText } from '../reading-record/clipboard.js';
import { APP_SHARE_TEXT, SHARE_ENDPOINTS, shareUrl, shareTextFor } from './share-text.js';

export const OPENABLE_PROTOCOLS = Object.freeze(['http:', 'https:', 'mailto:']);

const CHOICES = Object.freeze([
  ['progress', 'Progress'],
  ['highlight', 'Highlight'],
  ['quote', 'Page quote'],
  ['stats', 'Stats'],
]);
const DESTINATIONS = Object.freeze([
  ['x', 'X / Twitter'],
  ['bluesky', 'Bluesky'],
  ['whatsapp', 'WhatsApp'],
  ['copy', 'Copy'],
]);

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/** The share text of a kind for the open book. */
export function buildShareText(what, s = state) {
  return shareTextFor(what, s, { words: s === state ? getCachedWordCount() : 0, key: getCurrentBookKey(s) });
}

/** Whether an address may go to the desktop opener: web and mail addresses only. */
export function isOpenableUrl(url) {
  try {
    return OPENABLE_PROTOCOLS.includes(new URL(String(url)).protocol);
  } catch {
    return false;
  }
}

function openAsNewTarget(url) {
  try {
    const link = document.createElement('a');
    link.href = url;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } catch {
    globalThis.open?.(url, '_blank', 'noopener');
  }
}

/**
 * Hands an address to the desktop's default browser through the bridge's opener; when the opener
 * fails, the page offers it as a new browsing target. Other schemes than http(s) and mailto are
 * refused. Resolves to whether the opener took it.
 */
export async function openExternalUrl(url, bridge = globalThis.TavroNative) {
  if (!isOpenableUrl(url)) {
    console.warn('refused to open a link of this kind:', String(url).slice(0, 40));
    notify('This link cannot be opened');
    return false;
  }
  try {
    if (typeof bridge?.openUrl !== 'function') throw new Error('no desktop opener');
    await bridge.openUrl(String(url));
    return true;
  } catch (err) {
    console.warn('the desktop opener failed:', err?.message ?? err);
    openAsNewTarget(String(url));
    return false;
  }
}

/** Sends `text` to a destination: a service's share page, or the clipboard. */
export function doShare(dest, text) {
  if (!text) {
    notify('Nothing to share yet');
    return undefined;
  }
  if (Object.hasOwn(SHARE_ENDPOINTS, dest)) {
    const opening = openExternalUrl(shareUrl(dest, text));
    notify(`Opening ${dest}…`);
    return opening;
  }
  if (dest === 'copy') return copyText(text, 'Copied!');
  return undefined;
}

export const shareAppToX = () => doShare('x', APP_SHARE_TEXT);
export const shareAppToBluesky = () => doShare('bluesky', APP_SHARE_TEXT);
export const shareAppToWhatsApp = () => doShare('whatsapp', APP_SHARE_TEXT);
export const shareAppToClipboard = () => doShare('copy', APP_SHARE_TEXT);

// ── The modal ───────────────────────────────────────────────────────────────────────────────────

function element(tag, props = {}, children = []) {
  const el = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'className') el.className = value;
    else if (key === 'text') el.textContent = value;
    else el.setAttribute(key, value);
  }
  el.append(...children);
  return el;
}

function buildShareBox(modal) {
  const choices = CHOICES.map(([value, label], i) => {
    const input = element('input', { type: 'radio', name: 'share-what', value });
    input.checked = i === 0;
    input.addEventListener('change', () => updateSharePreview());
    return element('label', { className: 'share-choice' }, [input, label]);
  });
  const buttons = DESTINATIONS.map(([dest, label]) => {
    const button = element('button', { type: 'button', className: `modal-btn ${dest === 'copy' ? 'modal-btn-primary' : 'modal-btn-secondary'}`, text: label });
    button.dataset.shareDest = dest;
    button.addEventListener('click', () => shareModal(dest));
    return button;
  });
  const close = element('button', { type: 'button', className: 'modal-btn modal-btn-secondary', text: 'Close' });
  close.addEventListener('click', () => closeShareModal());
  const box = element('div', { className: 'modal-box share-box' }, [
    element('div', { className: 'modal-title', text: 'Share reading' }),
    element('div', { className: 'share-what', role: 'radiogroup', 'aria-label': 'What to share' }, choices),
    element('div', { id: 'share-preview-box', 'aria-live': 'polite' }),
    element('div', { className: 'modal-actions share-actions' }, [...buttons, element('span', { className: 'modal-actions-spacer' }), close]),
  ]);
  modal.replaceChildren(box);
}

/** The kind chosen in the modal; "progress" when none is. */
export function selectedShareKind() {
  return globalThis.document?.querySelector('input[name="share-what"]:checked')?.value ?? 'progress';
}

export function getShareText() {
  return buildShareText(selectedShareKind());
}

export function updateSharePreview() {
  const preview = byId('share-preview-box');
  if (preview) preview.textContent = getShareText();
}

export function openShareModal() {
  if (!isDocumentOpen()) {
    notify('Open a book first');
    return;
  }
  const modal = byId('share-modal');
  if (!modal) return;
  if (!byId('share-preview-box')) buildShareBox(modal);
  updateSharePreview();
  modal.classList.add('open');
}

export function closeShareModal() {
  byId('share-modal')?.classList.remove('open');
}

/** A destination button: the chosen text, the modal closed, then sent. */
export function shareModal(dest) {
  const text = getShareText();
  closeShareModal();
  return doShare(dest, text);
}
