// A library of a few thousand books in the real program: the window builds only the cards near the
// view, and a person scrolling with the wheel and the keys sees the right books in order, with the
// keyboard focus where they left it and Tab going on from card to card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Key, Origin } from 'selenium-webdriver';
import { startProgram, waitForStart, inPage } from './harness.js';

const BOOKS = 3000;

async function startWithLargeLibrary(t, { cover = null } = {}) {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.toggleLibrary && window.libGetAll)', 'the page is ready');
  await run.driver.manage().setTimeouts({ script: 180000 });
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  const stored = await inPage(
    run.driver,
    `await TavroNative.preloadSettings;
     const db = await TavroNative.Database.load('sqlite:tavro.db');
     const now = Date.now();
     // Book i was opened i minutes ago; its type (and with it its section) is i mod 3.
     for (let from = 0; from < args[0]; from += 1000) await db.execute(
       "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) " +
       "INSERT INTO library (id, name, title, file_type, size, added_at, last_opened, last_page, total_pages, subjects, needs_reopen, native_fs, from_tvb, cover) " +
       "SELECT 'big_' || i, 'book-' || i || '.txt', 'Volume ' || i, CASE i % 3 WHEN 0 THEN 'pdf' WHEN 1 THEN 'epub' ELSE 'txt' END, " +
       "1000 + i, ? - i * 60000, ? - i * 60000, 1, 100, '[]', 1, 0, 0, ? FROM n",
       [from, Math.min(args[0], from + 1000), now, now, args[1]]);
     return (await libGetAll()).length;`,
    BOOKS,
    cover,
  );
  assert.equal(stored, BOOKS, 'the books are stored');
  return run;
}

// The cards whose middle lies inside the scrolling body, in page order, with what a person reads.
const VIEW = `const body = document.getElementById('lib-body').getBoundingClientRect();
  const inView = [...document.querySelectorAll('#lib-content .lib-card')].filter((c) => {
    const r = c.getBoundingClientRect();
    const mid = (r.top + r.bottom) / 2;
    return r.height > 0 && mid > body.top && mid < body.bottom;
  });
  const view = {
    built: document.querySelectorAll('#lib-content .lib-card').length,
    scrollTop: document.getElementById('lib-body').scrollTop,
    cards: inView.map((c) => ({ id: c.dataset.bookId, title: c.querySelector('.lib-card-title').textContent, section: c.closest('.lib-section')?.dataset.section ?? null, top: Math.round(c.getBoundingClientRect().top) })),
    focused: document.activeElement?.closest?.('.lib-card')?.dataset.bookId ?? null,
    focusedKind: document.activeElement?.className ?? null,
  };`;

// Read after a frame is drawn: what the person sees, not a state between a scroll and its frame.
function viewNow(driver) {
  return driver.executeAsyncScript(`const done = arguments[arguments.length - 1];
    requestAnimationFrame(() => requestAnimationFrame(() => { ${VIEW} done(view); }));`);
}

// The books of a section in the sorted order (most recently opened first): those of one type.
const SECTION_TYPE = { 'Documents & Research': 0, 'Fiction & Literature': 1, Uncategorised: 2 };
const indexOf = (id) => Number(id.slice('big_'.length));

// A view the focus scrolled to stands with the focused card's row at its edge: a whole row of four
// shows then, at the least; a scrolled view shows more than one row.
function assertRightCards(view, what, fewest = 5) {
  assert.ok(view.cards.length >= fewest, `${what}: cards show in the view (${view.cards.length})`);
  if (view.focused && fewest < 5) assert.ok(view.cards.some((c) => c.id === view.focused), `${what}: the focused card shows`);
  assert.ok(view.built < 400, `${what}: only the cards near the view are built (${view.built})`);
  const bySection = new Map();
  for (const card of view.cards) {
    assert.equal(card.title, `Volume ${indexOf(card.id)}`, `${what}: the card shows its own book`);
    assert.equal(indexOf(card.id) % 3, SECTION_TYPE[card.section], `${what}: ${card.id} sits in its section`);
    if (!bySection.has(card.section)) bySection.set(card.section, []);
    bySection.get(card.section).push(indexOf(card.id));
  }
  // Within a section the cards in view are consecutive books of it in the sorted order, in rows.
  for (const [section, indices] of bySection) {
    for (let k = 1; k < indices.length; k += 1) assert.equal(indices[k], indices[k - 1] + 3, `${what}: ${section} in order`);
  }
  const tops = view.cards.map((c) => c.top);
  assert.deepEqual(tops, [...tops].sort((a, b) => a - b), `${what}: rows top to bottom`);
}

async function waitForView(driver, check, what) {
  let last = null;
  await driver.wait(async () => {
    last = await viewNow(driver);
    return check(last);
  }, 30000, what).catch((err) => {
    const { cards = [], ...rest } = last ?? {};
    throw new Error(`${err.message}: ${JSON.stringify({ ...rest, cards: cards.length, first: cards[0]})}`);
  });
  return last;
}

// Real wheel input at the middle of the library's body: `deltaY` pixels down (up when negative).
async function wheel(driver, deltaY) {
  const mid = await driver.executeScript(
    `const r = document.getElementById('lib-body').getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
  );
  // The pointer goes there first, as a hand's does: the web view scrolls what lies under it.
  await driver.actions({ async: true }).move({ x: mid.x, y: mid.y, origin: Origin.VIEWPORT }).perform();
  await driver.actions({ async: true }).scroll(mid.x, mid.y, 0, deltaY, Origin.VIEWPORT).perform();
}

async function keys(driver, ...sequence) {
  const actions = driver.actions({ async: true });
  for (const key of sequence) {
    if (Array.isArray(key)) actions.keyDown(key[0]).keyDown(key[1]).keyUp(key[1]).keyUp(key[0]);
    else actions.keyDown(key).keyUp(key);
  }
  await actions.perform();
}

test('a large library: wheel and keys show the right cards in order, and focus and Tab carry on', async (t) => {
  const run = await startWithLargeLibrary(t);
  const { driver } = run;
  await driver.executeScript('toggleLibrary()');
  const first = await waitForView(driver, (v) => v.cards.length >= 5, 'the first cards show');
  assertRightCards(first, 'the top');
  assert.equal(first.cards[0].id, 'big_0', 'the most recently opened book comes first');

  // The wheel, some rows down.
  await wheel(driver, 800);
  const down = await waitForView(driver, (v) => v.scrollTop > 600 && v.cards.length >= 5 && indexOf(v.cards[0].id) > 0, 'the wheel scrolls');
  assertRightCards(down, 'the wheel down');

  // Focus a card's control, then page away with the keys: the focus stays on that card.
  const held = down.cards[0].id;
  await driver.executeScript(`document.querySelector('.lib-card[data-book-id="${held}"] .lib-store-btn').focus();`);
  for (let page = 0; page < 3; page += 1) {
    // One press at a time: a press during the scroll of the one before starts from where it is.
    const before = (await viewNow(driver)).scrollTop;
    await keys(driver, Key.PAGE_DOWN);
    await waitForView(driver, (v) => v.scrollTop > before + 300, 'a page down');
  }
  const paged = await waitForView(driver, (v) => v.scrollTop > down.scrollTop + 1500 && !v.cards.some((c) => c.id === held), 'Page Down scrolls');
  assertRightCards(paged, 'paged down');
  assert.equal(paged.focused, held, 'the focused card is kept while out of view');

  // End: the last books of the last section, far below.
  await keys(driver, Key.END);
  const end = await waitForView(driver, (v) => v.cards.some((c) => c.id === `big_${BOOKS - 1}`), 'End shows the last book');
  assertRightCards(end, 'the end');
  assert.ok(end.cards.every((c) => c.section === 'Uncategorised'), 'the last section');
  assert.equal(end.cards[end.cards.length - 1].id, `big_${BOOKS - 1}`, 'the last book closes the grid');
  assert.equal(end.focused, held, 'the focus stays on its card');
  await wheel(driver, -800);
  const up = await waitForView(driver, (v) => v.scrollTop < end.scrollTop - 200, 'the wheel scrolls up');
  assertRightCards(up, 'the wheel up from the end');

  // Tab goes on from the focused card to the next book's controls, bringing it back into view.
  await keys(driver, Key.TAB, Key.TAB, Key.TAB);
  const tabbed = await waitForView(driver, (v) => v.focused && v.focused !== held && v.cards.some((c) => c.id === v.focused), 'Tab moves to the next card');
  assert.equal(indexOf(tabbed.focused), indexOf(held) + 3, 'Tab reaches the next book of the section');
  assertRightCards(tabbed, 'after Tab', 4);

  // Tab on through many cards, past those built when the focus arrived, then Shift+Tab back.
  const many = Array(120).fill(Key.TAB);
  await keys(driver, ...many);
  const onward = await waitForView(driver, (v) => v.focused && indexOf(v.focused) >= indexOf(tabbed.focused) + 3 * 15 && v.cards.some((c) => c.id === v.focused), 'Tab goes on through the cards');
  assertRightCards(onward, 'after many Tabs', 4);
  await keys(driver, ...many.map((k) => [Key.SHIFT, k]));
  await waitForView(driver, (v) => v.focused === tabbed.focused && v.cards.some((c) => c.id === v.focused), 'Shift+Tab comes back to the same card');

  // Home brings the first books back.
  await keys(driver, Key.HOME);
  const top = await waitForView(driver, (v) => v.scrollTop === 0 && v.cards[0]?.id === 'big_0', 'back at the top');
  assertRightCards(top, 'back at the top');
});

// What the page does for the covers from now on: generated covers drawn (read back from their
// canvas) and stored covers read from the library, by book.
const COUNT_COVER_WORK = `window._coverWork = { drawn: 0, read: [] };
  const toDataURL = HTMLCanvasElement.prototype.toDataURL;
  HTMLCanvasElement.prototype.toDataURL = function (...a) { window._coverWork.drawn += 1; return toDataURL.apply(this, a); };
  const select = TavroNative.Database.prototype.select;
  TavroNative.Database.prototype.select = function (query, values) {
    if (/SELECT id, cover, custom_cover/.test(query)) window._coverWork.read.push(...values);
    return select.call(this, query, values);
  };`;

const TOP_COVERS = `const body = document.getElementById('lib-body').getBoundingClientRect();
  return [...document.querySelectorAll('#lib-content .lib-card')].filter((c) => { const r = c.getBoundingClientRect(); return r.bottom > body.top && r.top < body.bottom; })
    .map((c) => ({ id: c.dataset.bookId, src: c.querySelector('img.lib-cover-img')?.getAttribute('src') ?? null }));`;

// Scrolls down until the first book's card has been taken out of the page, then back to the top,
// counting only the cover work done on the way back.
async function awayAndBack(driver, shown) {
  // The view moves a little under a screen at a time (set by script: a second wheel turn from
  // WebDriver is not taken here); what is tested is what the cards show on the way back.
  const scrollUntil = async (deltaY, moved, what) => {
    await driver.wait(async () => {
      await driver.executeScript(`document.getElementById('lib-body').scrollTop += arguments[0];`, deltaY);
      const view = await viewNow(driver);
      return moved(view);
    }, 60000, what);
  };
  while (await driver.executeScript(`return !!document.querySelector('.lib-card[data-book-id="big_0"]')`)) {
    const before = (await viewNow(driver)).scrollTop;
    await scrollUntil(800, (v) => v.scrollTop > before, 'the wheel scrolls down');
    // Each screen on the way is looked at until its covers show.
    await shown();
  }
  // The covers that came near the view on the way down are drawn a slice at a time after each
  // frame; the count starts once none near the view still waits, so only the way back counts.
  await driver.wait(() => driver.executeScript(`const body = document.getElementById('lib-body').getBoundingClientRect();
    return [...document.querySelectorAll('#lib-content img.lib-cover-img')].every((img) => {
      const r = img.getBoundingClientRect();
      return r.bottom < body.top - 300 || r.top > body.bottom + 300 || !img._coverRecord;
    });`), 30000, 'the covers near the view are drawn');
  await driver.executeScript('window._coverWork = { drawn: 0, read: [] };');
  await scrollUntil(-800, (v) => v.scrollTop === 0 && v.cards[0]?.id === 'big_0', 'the wheel scrolls back to the top');
}

test('covers of cards scrolled away and back show at once, neither drawn nor read again', async (t) => {
  const stored = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';
  const run = await startWithLargeLibrary(t, { cover: stored });
  const { driver } = run;
  await driver.executeScript(COUNT_COVER_WORK);
  for (const [mode, src] of [['art', /^data:image\/jpeg/], ['real', /^data:image\/gif/]]) {
    await driver.executeScript(`setCoverMode(arguments[0]); if (!document.getElementById('library-modal').classList.contains('open')) toggleLibrary();`, mode);
    await waitForView(driver, (v) => v.cards[0]?.id === 'big_0' && v.scrollTop === 0, `${mode}: the first cards show`);
    const shown = async () => {
      let covers = [];
      await driver.wait(async () => {
        covers = await driver.executeScript(TOP_COVERS);
        return covers.length >= 5 && covers.every((c) => src.test(c.src ?? ''));
      }, 30000, `${mode}: the covers in view show`);
      return covers;
    };
    const first = await shown();
    await awayAndBack(driver, shown);
    const again = await shown();
    const work = await driver.executeScript('return window._coverWork;');
    assert.ok(again.some((c) => first.some((f) => f.id === c.id)), `${mode}: the same books are back in view`);
    assert.equal(work.drawn, 0, `${mode}: no cover drawn again`);
    const readAgain = work.read.filter((id) => again.some((c) => c.id === id));
    assert.deepEqual(readAgain, [], `${mode}: no cover in view read again`);
  }
});

test('a re-render of the open window keeps the keyboard focus on the same book’s card, and Tab goes on from it', async (t) => {
  const run = await startWithLargeLibrary(t);
  const { driver } = run;
  await driver.executeScript('toggleLibrary()');
  await waitForView(driver, (v) => v.cards.some((c) => c.id === 'big_3'), 'the first cards show');
  await driver.executeScript(`const card = document.querySelector('.lib-card[data-book-id="big_3"]'); card._before = true; card.querySelector('.lib-store-btn').focus();`);
  // An operation that changes records re-renders the window while the focus is on the card.
  await driver.executeScript('renderLibrary()');
  await driver.wait(() => driver.executeScript(`const card = document.querySelector('.lib-card[data-book-id="big_3"]'); return !!card && !card._before;`), 30000, 'the cards are built anew');
  const after = await viewNow(driver);
  assert.equal(after.focused, 'big_3', 'the focus is on the same book’s new card');
  assert.match(after.focusedKind, /lib-store-btn/, 'on the same control');
  await keys(driver, Key.TAB);
  const tabbed = await driver.executeScript(`const a = document.activeElement; return { id: a?.closest('.lib-card')?.dataset.bookId ?? null, title: a?.title ?? null };`);
  assert.deepEqual(tabbed, { id: 'big_3', title: 'Save location only' }, 'Tab goes on to the next control of that card');
});
