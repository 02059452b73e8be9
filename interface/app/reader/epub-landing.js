// Landing on a place inside an EPUB section. The renderer scrolls to a fragment as soon as the
// section's markup is in its frame, before its pictures and fonts are laid out, so in a long
// section with images the place it reached is thousands of pixels short. Once everything in the
// frame has its size, showing the same place again lands on it, unless the reader has been sent
// elsewhere meanwhile.

import { currentNavigation, displayAgainFor } from './navigation-stamp.js';

const LAYOUT_WAIT_LIMIT_MS = 8000;

function frames(count, win = globalThis) {
  return new Promise((resolve) => {
    const step = (left) => (left <= 0 ? resolve() : win.requestAnimationFrame(() => step(left - 1)));
    step(count);
  });
}

function imageSettled(img) {
  if (img.complete) return Promise.resolve();
  return new Promise((resolve) => {
    img.addEventListener('load', resolve, { once: true });
    img.addEventListener('error', resolve, { once: true });
  });
}

/** Resolves when the document's images have loaded (or failed) and its fonts are ready. */
export function documentLaidOut(doc) {
  if (!doc) return Promise.resolve();
  const images = Array.from(doc.images ?? [], imageSettled);
  // SVG pictures reference their images through `image` elements of their own.
  for (const image of doc.querySelectorAll?.('image') ?? []) {
    if (typeof image.decode === 'function') images.push(image.decode().catch(() => {}));
  }
  const fonts = doc.fonts?.ready ?? Promise.resolve();
  return Promise.all([...images, Promise.resolve(fonts).catch(() => {})]);
}

function sectionDocuments(rendition) {
  try {
    return Array.from(rendition.getContents?.() ?? [], (c) => c?.document).filter(Boolean);
  } catch {
    return [];
  }
}

/**
 * Shows `href` in the rendition and, once the section on screen has laid out its pictures and
 * fonts, shows it again so that the view rests on the target. Resolves with the first display.
 */
export async function displayAndLand(rendition, href) {
  const asked = rendition.display(href);
  // The navigation this display serves: once a newer one is asked for, the place is not shown again.
  const navigation = currentNavigation();
  const shown = await asked;
  if (!String(href ?? '').includes('#')) return shown;
  const limit = new Promise((resolve) => setTimeout(resolve, LAYOUT_WAIT_LIMIT_MS));
  await Promise.race([Promise.all(sectionDocuments(rendition).map(documentLaidOut)), limit]);
  // The frame grows to its content a frame or two after the last picture has its size.
  await frames(2);
  try {
    await displayAgainFor(rendition, navigation, href);
  } catch (err) {
    console.warn('landing on the contents entry failed:', err);
  }
  return shown;
}
