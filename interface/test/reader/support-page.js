// The real page markup in happy-dom, with the few window globals the reading view uses.
import { installPage, removePage } from '../shell/support/page.js';

export function installReaderPage() {
  const page = installPage({ markup: true });
  const { window } = page;
  globalThis.getComputedStyle = window.getComputedStyle.bind(window);
  globalThis.requestAnimationFrame = (fn) => setTimeout(fn, 0);
  globalThis.CSS = window.CSS ?? { escape: (s) => String(s).replace(/["\\]/g, '\\$&') };
  globalThis.DOMParser = window.DOMParser;
  return page;
}

export function removeReaderPage() {
  delete globalThis.getComputedStyle;
  delete globalThis.requestAnimationFrame;
  delete globalThis.CSS;
  delete globalThis.DOMParser;
  delete globalThis.TavroNative;
  removePage();
}
