// The library grid's scroll step, measured in the open library window of a running program: each
// step moves the body a screenful further and is timed until the frame after it is painted. The
// reference is the same steps over a box in the same window holding as many plain divs as there are
// books, each of a card's size, in the grid's own columns and gaps: what scrolling that many boxes
// costs this machine now, without what a card holds.
import { figure, median } from './figures.js';

const STEPS = 30;
const STEP_PX = 600;

// Runs in the page. Returns the step times of the grid and of the plain box, with, for each grid
// step, the time spent in the body's scroll listeners and the times from the step to each of the
// two frames awaited. With `variants` it also times the grid with each of the given style sheets
// added (a bench-only look at which part of a card costs).
const IN_PAGE = `const [count, steps, stepPx, variants, done] = arguments;
(async () => {
  const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const scroller = document.querySelector('.lib-body');
  const content = document.getElementById('lib-content');
  if (!scroller || !content) throw new Error('the library window is not open');
  let inListeners = 0, enteredAt = 0;
  const enter = (event) => { if (event.target === scroller) enteredAt = performance.now(); };
  const leave = () => { if (enteredAt) inListeners += performance.now() - enteredAt; enteredAt = 0; };
  document.addEventListener('scroll', enter, true);
  scroller.addEventListener('scroll', leave, { passive: true });
  const walk = async () => {
    scroller.scrollTop = 0;
    await painted();
    await new Promise((r) => setTimeout(r, 500));
    const out = [];
    for (let step = 0; step < steps; step += 1) {
      inListeners = 0;
      const start = performance.now();
      let first = 0;
      scroller.scrollTop += stepPx;
      await new Promise((r) => requestAnimationFrame(() => { first = performance.now() - start; r(); }));
      await new Promise((r) => requestAnimationFrame(r));
      out.push({ total: performance.now() - start, first, listeners: inListeners });
    }
    return out;
  };
  const grid = await walk();
  const profiled = [];
  // Each variant beside a walk of the grid as it is just before it: the load of the machine moves
  // from minute to minute, so only neighbouring walks compare.
  for (const css of variants) {
    const before = await walk();
    const sheet = document.createElement('style');
    sheet.textContent = css;
    document.head.appendChild(sheet);
    await painted();
    profiled.push({ css, before, steps: await walk() });
    sheet.remove();
  }
  document.removeEventListener('scroll', enter, true);
  scroller.removeEventListener('scroll', leave);
  // The reference: as many plain divs as books, each the size of a built card, in the same columns.
  const card = content.querySelector('.lib-card');
  const list = content.querySelector('.lib-grid');
  const box = document.createElement('div');
  const style = getComputedStyle(list);
  box.style.cssText = 'display:grid;grid-template-columns:' + style.gridTemplateColumns + ';gap:' + style.rowGap + ' ' + style.columnGap;
  const height = card ? card.getBoundingClientRect().height : 330;
  const fill = card ? getComputedStyle(card).backgroundColor : '#eee';
  const plainDiv = document.createElement('div');
  plainDiv.style.cssText = 'height:' + height + 'px;background:' + fill;
  for (let i = 0; i < count; i += 1) box.appendChild(plainDiv.cloneNode());
  content.hidden = true;
  content.after(box);
  const plain = await walk();
  box.remove();
  content.hidden = false;
  scroller.scrollTop = 0;
  await painted();
  return { grid, plain, profiled };
})().then(done, (e) => done({ error: String(e) }));`;

/** Opens the library window and waits for it to settle (its first covers drawn). */
export async function openLibraryWindow(driver) {
  const error = await driver.executeAsyncScript(
    'const done = arguments[0]; Promise.resolve(toggleLibrary()).then(() => setTimeout(() => done(null), 1000), (e) => done(String(e)));',
  );
  if (error) throw new Error(error);
}

/** Times the scroll steps of the open library window and of its plain-box reference. */
export async function measureGridScroll(driver, count, { steps = STEPS, stepPx = STEP_PX, variants = [] } = {}) {
  const found = await driver.executeAsyncScript(IN_PAGE, count, steps, stepPx, variants);
  if (found.error) throw new Error(found.error);
  return found;
}

const totals = (list) => list.map((s) => s.total);
const show = (values) => values.map(Math.round).join(', ');

/** Prints the steps and their figure: the grid's median step beside the plain box's. */
export function printGridScroll(found, count) {
  const records = `${count.toLocaleString('en')} records`;
  const grid = totals(found.grid);
  const plain = totals(found.plain);
  console.log(`  grid scroll steps to painted: ${show(grid)} ms`);
  console.log(`    in the scroll listeners: ${show(found.grid.map((s) => s.listeners))} ms; to the first frame: ${show(found.grid.map((s) => s.first))} ms`);
  console.log(`  the same steps over a box of ${count.toLocaleString('en')} plain divs: ${show(plain)} ms`);
  for (const { css, before, steps } of found.profiled) {
    console.log(`  with ${css}: median ${Math.round(median(totals(steps)))} ms against ${Math.round(median(totals(before)))} ms without (${show(totals(steps))})`);
  }
  console.log(`  median step ${Math.round(median(grid))} ms against ${Math.round(median(plain))} ms over the plain divs: ${(median(grid) / median(plain)).toFixed(2)}×`);
  figure({
    what: `library grid scroll, ${records}: a step to painted`,
    value: median(grid),
    reference: `the same steps over ${count.toLocaleString('en')} plain divs`,
    refValue: median(plain),
    target: '≤ 1.5×',
    note: `median of ${grid.length}; slowest ${Math.round(Math.max(...grid))} ms`,
  });
}
