// Sections are shown in a scrolled frame whose height is that of its content, so that the frame's
// own viewport measures the content, not the reading area. What a book sizes on the page it is
// shown in gets the reading area's size instead:
//   - the root is as tall as the area, so that the book's percentage heights (`html, body` of
//     100 % and a cover's wrapper of 100 % under them) measure the area, and the frame is never
//     shorter than the area; its viewport heights are rewritten to the same measure
//     (epub-view-units.js);
//   - a section that is only a picture (an image or an SVG: nearly every cover, and every page of
//     a fixed-layout book) is drawn whole, as large as the area allows, its aspect kept;
//   - a section set in vertical text, whichever element carries the writing mode, gets the area's
//     height for its lines and scrolls sideways through them, as vertical books read.
// The section's root carries the area's size as two custom properties, kept current on every
// render and resize; these rules read them.

export const PICTURE_PAGE = 'data-tavro-picture-page';
export const PICTURE = 'data-tavro-picture';
export const VERTICAL_PAGE = 'data-tavro-vertical';
export const VIEW_WIDTH = '--tavro-view-width';
export const VIEW_HEIGHT = '--tavro-view-height';
// A picture page's SVG: the aspect of its drawing (its viewBox), which its box takes.
export const PICTURE_RATIO = '--tavro-picture-ratio';

// The gap above and below a picture page's picture and a vertical section's lines.
const INSET_PX = 16;
// Elements that take room or hold content of their own: a section holding one is not a picture page.
const NOT_PICTURE = 'video, audio, canvas, table, iframe, object, embed, input, textarea, select, button, math';

/** The one picture (img, or an svg not inside another) a section body shows alone, else null. */
export function solePicture(body) {
  if (!body) return null;
  const pictures = Array.from(body.querySelectorAll('img, svg')).filter((el) => !el.parentElement?.closest('svg'));
  if (pictures.length !== 1 || body.querySelector(NOT_PICTURE)) return null;
  const [picture] = pictures;
  const walker = body.ownerDocument.createTreeWalker(body, 4 /* text nodes */);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeValue.trim() && !picture.contains(node)) return null;
  }
  return picture;
}

function plainLength(value) {
  const match = /^\s*(\d+(?:\.\d+)?)\s*(px)?\s*$/i.exec(String(value ?? ''));
  return match ? match[1] : null;
}

// An SVG sized in user units without a viewBox draws at that size whatever its box: given the
// viewBox its size implies, it scales to the box, its aspect kept.
function scalable(svg) {
  if (svg.hasAttribute('viewBox')) return;
  const width = plainLength(svg.getAttribute('width'));
  const height = plainLength(svg.getAttribute('height'));
  if (width && height) svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
}

// The width-to-height ratio of an SVG's viewBox, or null when it has none that is usable.
function viewBoxRatio(svg) {
  const box = String(svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  if (box.length !== 4 || !(box[2] > 0) || !(box[3] > 0)) return null;
  return Math.round((box[2] / box[3]) * 1e4) / 1e4;
}

function isVertical(win, element) {
  try {
    return String(win.getComputedStyle(element).writingMode || '').startsWith('vertical');
  } catch {
    return false;
  }
}

/** Marks a live section document as a picture page or a vertical section (or neither). */
export function markSectionLayout(doc) {
  const root = doc?.documentElement;
  const body = doc?.body;
  const win = doc?.defaultView;
  if (!root || !body || !win) return;
  const picture = solePicture(body);
  for (const old of Array.from(doc.querySelectorAll(`[${PICTURE}]`))) if (old !== picture) old.removeAttribute(PICTURE);
  root.toggleAttribute(PICTURE_PAGE, Boolean(picture));
  if (picture) {
    picture.setAttribute(PICTURE, '');
    if (String(picture.localName).toLowerCase() === 'svg') {
      scalable(picture);
      const ratio = viewBoxRatio(picture);
      if (ratio) picture.style.setProperty(PICTURE_RATIO, String(ratio));
      else picture.style.removeProperty(PICTURE_RATIO);
    }
  }
  root.toggleAttribute(VERTICAL_PAGE, !picture && (isVertical(win, body) || isVertical(win, root)));
}

/** Gives a section's root the size of the reading area its frame is shown in. */
export function setViewSize(root, width, height) {
  if (!root?.style || !(width > 0) || !(height > 0)) return;
  root.style.setProperty(VIEW_WIDTH, `${Math.round(width)}px`);
  root.style.setProperty(VIEW_HEIGHT, `${Math.round(height)}px`);
}

function rule(selector, declarations) {
  return `${selector} { ${declarations.map(([name, value]) => `${name}: ${value} !important;`).join(' ')} }`;
}

/** The rules for picture pages and vertical sections (more specific than the reading system's). */
export function sectionLayoutCSS() {
  const usableHeight = `calc(var(${VIEW_HEIGHT}, 600px) - ${2 * INSET_PX}px)`;
  const page = `html[${PICTURE_PAGE}]`;
  return [
    // Every section: the root is as tall as the area (not as the frame, as the reading-system
    // sheets would have it), so that percentages of it measure the area. The body clips what is
    // too wide without becoming a scroller of its own, and shows all it holds below its height:
    // a book that gives it a height of 100 % still reads on past the area.
    rule('html', [
      ['height', `var(${VIEW_HEIGHT}, auto)`],
      ['min-height', '0'],
      ['max-height', 'none'],
    ]),
    rule('body', [
      ['overflow-x', 'clip'],
      ['overflow-y', 'visible'],
      ['overflow-clip-margin', '0px'],
    ]),
    rule(`${page} body`, [
      ['max-width', 'none'],
      ['margin', '0 auto'],
      ['padding', '0'],
    ]),
    // The picture's wrappers add nothing around it, so that it alone sets the page's height (a
    // wrapper of the area's full height would be pushed below it by the picture's inset).
    rule(`${page} body :is(div, p, a, span, figure, section, article, main, center, header, footer)`, [
      ['margin', '0'],
      ['padding', '0'],
      ['height', 'auto'],
      ['min-height', '0'],
    ]),
    rule(`${page} [${PICTURE}]`, [
      ['display', 'block'],
      ['box-sizing', 'border-box'],
      ['width', '100%'],
      ['max-width', '100%'],
      ['height', usableHeight],
      ['max-height', usableHeight],
      ['margin', `${INSET_PX}px auto 0`],
      ['padding', '0'],
      ['object-fit', 'contain'],
    ]),
    // A drawing that would be stretched to its box (preserveAspectRatio="none") is not: its box
    // takes the drawing's own aspect, as large as the area allows.
    rule(`${page} svg[${PICTURE}][style*="${PICTURE_RATIO}"]`, [
      ['width', `min(100%, calc(${usableHeight} * var(${PICTURE_RATIO})))`],
      ['height', `min(${usableHeight}, calc(var(${VIEW_WIDTH}, 100vw) / var(${PICTURE_RATIO})))`],
    ]),
    rule(`html[${VERTICAL_PAGE}] body`, [
      ['box-sizing', 'border-box'],
      ['width', 'auto'],
      ['max-width', `calc(var(${VIEW_WIDTH}, 100%) - ${2 * INSET_PX}px)`],
      ['height', usableHeight],
      ['max-height', usableHeight],
      ['margin', `${INSET_PX}px auto 0`],
      ['padding', '0'],
      ['overflow-x', 'auto'],
      ['overflow-y', 'hidden'],
    ]),
  ].join('\n');
}

/**
 * Makes the renderer's measure of a section's height (which sizes its frame) never fall short of
 * the reading area's `areaHeight()`: the root is as tall as the area, and a shorter frame would
 * leave the section scrolling inside it.
 */
export function keepFrameAreaTall(contents, areaHeight) {
  const measure = contents?.textHeight;
  if (typeof measure !== 'function' || contents.tavroAreaTall) return;
  contents.tavroAreaTall = true;
  contents.textHeight = function textHeight(...args) {
    return Math.max(measure.apply(this, args), Math.floor(Number(areaHeight()) || 0));
  };
}
