// Real pointer input for the end-to-end tests: clicks at an element's own points and text drags
// made with pointer down, move and up through WebDriver, the way a person selects a phrase.
import { Origin } from 'selenium-webdriver';

/** Clicks at (x, y) of the window's viewport. */
export async function clickAt(driver, x, y) {
  await driver
    .actions({ async: true })
    .move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT })
    .press()
    .release()
    .perform();
}

/**
 * The viewport point `fx`, `fy` of the way across the first element that `selector` finds (in
 * the main document), or null when it is missing or has no size.
 */
export function pointIn(driver, selector, fx = 0.5, fy = 0.5, index = 0) {
  return driver.executeScript(
    `const [selector, fx, fy, index] = arguments;
     const el = document.querySelectorAll(selector)[index];
     if (!el) return null;
     const r = el.getBoundingClientRect();
     if (!r.width || !r.height) return null;
     return { x: r.left + r.width * fx, y: r.top + r.height * fy };`,
    selector,
    fx,
    fy,
    index,
  );
}

/** Clicks the middle (or the given fraction) of an element found by selector. */
export async function clickElement(driver, selector, fx = 0.5, fy = 0.5, index = 0) {
  const point = await pointIn(driver, selector, fx, fy, index);
  if (!point) throw new Error(`nothing to click at ${selector}`);
  await clickAt(driver, point.x, point.y);
}

// Finds the `occurrence`-th place of `phrase` (whitespace runs matching any whitespace, case
// ignored) in the text under the root, in a frame when `frameSelector` is given, and gives the
// viewport points just inside its first and last characters.
const PHRASE_POINTS = `
  const [rootSelector, phrase, occurrence, frameSelector] = arguments;
  let offsetX = 0, offsetY = 0, doc = document;
  if (frameSelector) {
    const frame = document.querySelector(frameSelector);
    if (!frame) return null;
    const r = frame.getBoundingClientRect();
    offsetX = r.left + frame.clientLeft; offsetY = r.top + frame.clientTop;
    doc = frame.contentDocument;
  }
  const root = doc.querySelector(rootSelector);
  if (!root) return null;
  const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes = []; let text = '';
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.parentElement.closest('script, style')) continue;
    nodes.push({ n, start: text.length }); text += n.nodeValue;
  }
  // Any whitespace may lie between two characters: a PDF layer's line may end inside a word.
  const chars = [...phrase.replace(/\\s+/g, '')].map((c) => c.replace(/[.*+?^\${}()|[\\]\\\\]/g, '\\\\$&'));
  const re = new RegExp(chars.join('\\\\s*'), 'gi');
  let m, k = 0, hit = null;
  while ((m = re.exec(text))) { if (k++ === occurrence) { hit = m; break; } }
  if (!hit) return null;
  const locate = (offset) => {
    for (let i = nodes.length - 1; i >= 0; i--) if (nodes[i].start <= offset) return { node: nodes[i].n, at: offset - nodes[i].start };
    return null;
  };
  const rectOf = (offset) => {
    const p = locate(offset); const range = doc.createRange();
    range.setStart(p.node, p.at); range.setEnd(p.node, p.at + 1);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0);
    return rects[0] || range.getBoundingClientRect();
  };
  // Brought to the middle of its scroller first: a setup step, the drag is the test.
  locate(hit.index).node.parentElement.scrollIntoView({ block: 'center' });
  const first = rectOf(hit.index), last = rectOf(hit.index + hit[0].length - 1);
  return {
    start: { x: offsetX + first.left + Math.min(1, first.width / 3), y: offsetY + first.top + first.height / 2 },
    end: { x: offsetX + last.right - Math.min(1, last.width / 3), y: offsetY + last.top + last.height / 2 },
    text: hit[0],
  };`;

/**
 * Selects a phrase by dragging the pointer from its first to its last character and releasing
 * it there; returns the page's selected text. The phrase must be on screen.
 */
export async function dragSelectPhrase(driver, rootSelector, phrase, { occurrence = 0, frameSelector = null } = {}) {
  const points = await driver.executeScript(PHRASE_POINTS, rootSelector, phrase, occurrence, frameSelector);
  if (!points || points.scroll) throw new Error(`"${phrase}" is not on screen in ${rootSelector}`);
  await driver
    .actions({ async: true })
    .move({ x: Math.round(points.start.x), y: Math.round(points.start.y), origin: Origin.VIEWPORT })
    .press()
    .move({ x: Math.round((points.start.x + points.end.x) / 2), y: Math.round((points.start.y + points.end.y) / 2), origin: Origin.VIEWPORT })
    .move({ x: Math.round(points.end.x), y: Math.round(points.end.y), origin: Origin.VIEWPORT })
    .release()
    .perform();
  return driver.executeScript(
    `const frame = arguments[0] && document.querySelector(arguments[0]);
     const win = frame ? frame.contentWindow : window;
     return win.getSelection().toString();`,
    frameSelector,
  );
}

/** Brings the phrase's element to the middle of its scroller first (a setup step, not the test). */
export function scrollPhraseIntoView(driver, rootSelector, phrase, { occurrence = 0, frameSelector = null } = {}) {
  return driver.executeScript(
    `const [rootSelector, phrase, occurrence, frameSelector] = arguments;
     const doc = frameSelector ? document.querySelector(frameSelector).contentDocument : document;
     const root = doc.querySelector(rootSelector);
     const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     const lower = phrase.toLowerCase().split(/\\s+/)[0];
     let k = 0;
     for (let n = walker.nextNode(); n; n = walker.nextNode()) {
       if (n.nodeValue.toLowerCase().includes(lower) && k++ === occurrence) { n.parentElement.scrollIntoView({ block: 'center' }); return true; }
     }
     return false;`,
    rootSelector,
    phrase,
    occurrence,
    frameSelector,
  );
}
