// The cloud-sync section of the backup modal: heading and badge, explanation, status line and the
// buttons, built into `#cloud-sync-section` and repainted from the link and sync state.
import { isConfigured } from './providers.js';

export function fmtTime(ms) {
  if (!ms) return '';
  try {
    const moment = new Date(ms);
    return Number.isNaN(moment.getTime()) ? '' : moment.toLocaleString();
  } catch {
    return '';
  }
}

function element(document, tag, { id, className, text } = {}) {
  const node = document.createElement(tag);
  if (id) node.id = id;
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

function build(document, section, actions) {
  const head = element(document, 'div', { className: 'cloud-sync-head' });
  head.append(element(document, 'span', { className: 'cloud-sync-title', text: 'Cloud sync' }));
  head.append(element(document, 'span', { id: 'cloud-sync-badge', className: 'cloud-sync-badge' }));
  const explain = element(document, 'p', { className: 'cloud-sync-explain' });
  explain.append(
    'Link a cloud account to keep your ',
    element(document, 'code', { text: '.tavro' }),
    ' backup synced automatically after every reading session. Uses OAuth — Tavro only ever touches the single file it creates in your drive.',
  );
  const status = element(document, 'div', { id: 'cloud-sync-status', className: 'cloud-sync-status', text: 'Not linked' });
  const row = element(document, 'div', { className: 'cloud-sync-actions' });
  const button = (id, text, onClick, hidden) => {
    const node = element(document, 'button', { id, className: 'modal-btn modal-btn-secondary', text });
    node.type = 'button';
    node.style.display = hidden ? 'none' : '';
    node.addEventListener('click', onClick);
    row.append(node);
  };
  button('cloud-gdrive-btn', 'Connect Google Drive', () => actions.connect('gdrive'));
  button('cloud-sync-now-btn', 'Sync now', () => actions.syncNow(), true);
  button('cloud-disconnect-btn', 'Disconnect', () => actions.disconnect(), true);
  button('cloud-onedrive-btn', 'OneDrive (soon)', () => actions.connect('onedrive'));
  section.replaceChildren(head, explain, status, row);
}

export function createPanel({ document, providers, actions }) {
  const byId = (id) => document.getElementById(id);

  function ensureBuilt() {
    const section = byId('cloud-sync-section');
    if (section && !byId('cloud-sync-status')) build(document, section, actions);
    return section;
  }

  function render({ active, syncing }) {
    const section = ensureBuilt();
    if (section) section.style.display = '';
    const badge = byId('cloud-sync-badge');
    if (badge) badge.textContent = active ? `· ${providers[active].label}` : '';
    for (const key of ['gdrive', 'onedrive']) {
      const connect = byId(`cloud-${key}-btn`);
      if (!connect) continue;
      connect.style.display = active ? 'none' : '';
      if (active) continue;
      const configured = isConfigured(providers, key);
      connect.disabled = !configured;
      connect.style.opacity = configured ? '' : '0.5';
      connect.style.cursor = configured ? '' : 'default';
      connect.textContent = configured ? `Connect ${providers[key].label}` : `${providers[key].label} (soon)`;
      connect.title = configured ? '' : `${providers[key].label} sync is not configured in this build`;
    }
    const syncNow = byId('cloud-sync-now-btn');
    if (syncNow) {
      syncNow.style.display = active ? '' : 'none';
      syncNow.disabled = Boolean(active && syncing);
      syncNow.textContent = active && syncing ? 'Syncing…' : 'Sync now';
    }
    const disconnect = byId('cloud-disconnect-btn');
    if (disconnect) disconnect.style.display = active ? '' : 'none';
  }

  function setStatus(text, isError = false) {
    ensureBuilt();
    const status = byId('cloud-sync-status');
    if (!status) return;
    status.textContent = text;
    status.style.color = isError ? 'var(--rose)' : 'var(--ink4)';
  }

  return { render, setStatus, fmtTime };
}
