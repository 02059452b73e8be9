// The banner of a received bundle: who sent the annotations, how many there are, and the three
// choices: look at them in the notes panel, integrate them, or put the banner away. Every text of
// the bundle is set as text.

import { state } from '../shell/state.js';
import { openPanel, switchPTab } from '../shell/layout.js';
import { pendingReceived } from './received.js';
import { integrateTvbAnnotations } from './integrate.js';
import { BANNER_ID, removeBanner } from './banner-element.js';
import { el } from '../shell/dom.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

const plural = (n, noun) => `${n} ${noun}${n === 1 ? '' : 's'}`;

/** The banner's two lines for the held annotations. */
export function bannerTexts(held) {
  const from = held.source ? ` from "${held.source}"` : '';
  return {
    title: `Shared annotations${from}`,
    counts: `${plural(held.highlights.length, 'highlight')} · ${plural(held.bookmarks.length, 'bookmark')} · Shown in teal — not saved to your library`,
  };
}

function button(label, className, action) {
  const node = el('button', `tvb-banner-btn ${className}`, label);
  node.type = 'button';
  node.addEventListener('click', action);
  return node;
}

function penIcon() {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', 'ico');
  svg.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(SVG_NS, 'use');
  use.setAttribute('href', '#ico-note');
  svg.appendChild(use);
  return svg;
}

function notesTabHeader() {
  for (const tab of document.querySelectorAll('.ptab')) {
    if (tab.getAttribute('onclick')?.includes("'notes'") || tab.textContent.trim() === 'Notes') return tab;
  }
  return null;
}

/** "View in notes panel": the Notes tab, marked active, in a visible panel. */
export function showReceivedInNotes() {
  switchPTab('notes', notesTabHeader());
  openPanel();
}

/** Shows the banner of the pending received annotations, replacing any banner present. */
export function showTvbSandboxBanner(s = state) {
  removeBanner();
  const held = pendingReceived(s);
  if (!held || !globalThis.document?.body) return null;
  const texts = bannerTexts(held);
  const banner = el('div', 'tvb-banner');
  banner.id = BANNER_ID;
  banner.setAttribute('role', 'status');
  const title = el('div', 'tvb-banner-title');
  title.append(penIcon(), el('span', '', texts.title));
  const actions = el('div', 'tvb-banner-actions');
  actions.append(
    button('View in notes panel', 'tvb-banner-view', showReceivedInNotes),
    button('Integrate into my library', 'tvb-banner-integrate', () => integrateTvbAnnotations()),
    button('Dismiss', 'tvb-banner-dismiss', () => removeBanner()),
  );
  banner.append(title, el('div', 'tvb-banner-counts', texts.counts), actions);
  document.body.appendChild(banner);
  return banner;
}
