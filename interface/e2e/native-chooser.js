// Drives the host's GTK file chooser the way a person does, with X input on the test display
// (xdotool): wait for the dialog window, give it the keyboard, type the path into its location
// field and press Return. No WebDriver call reaches the dialog; it is the desktop's own window.
import { execFileSync } from 'node:child_process';
import { By } from 'selenium-webdriver';

function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
  } catch {
    return '';
  }
}

/** The ids of the visible windows whose title is exactly `title`. */
export function windowsTitled(title) {
  const found = xdotool('search', '--onlyvisible', '--name', `^${title}$`);
  return found ? found.split(/\s+/) : [];
}

/**
 * Waits (on the driver's clock, for the observable window) until a chooser titled `title` is
 * shown, and resolves to its window id.
 */
export async function waitForChooser(driver, { title = 'Open', timeout = 30000 } = {}) {
  let id = null;
  await driver.wait(
    async () => {
      id = windowsTitled(title)[0] ?? null;
      return Boolean(id);
    },
    timeout,
    `the native chooser "${title}" opened`,
  );
  return id;
}

/** The X server time of the last key or button press the toolkit of window `id` took, or null. */
function userTime(id) {
  const found = /=\s*(\d+)/.exec(xprop('-id', id, '_NET_WM_USER_TIME'));
  return found ? Number(found[1]) : null;
}

function xprop(...args) {
  try {
    return execFileSync('xprop', args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

/**
 * Waits until the chooser `id` demonstrably takes keys. A freshly mapped dialog can hold the X
 * focus before its toolkit handles what arrives there, and keys typed then are lost. GTK records
 * every key press it handles in the window's _NET_WM_USER_TIME, so a lone Shift (which types
 * nothing) is pressed until that property moves. Keys only ever go to the chooser: the focus is
 * checked to be on it before each press.
 */
async function chooserTakesKeys(driver, id, title) {
  const before = userTime(id);
  await driver.wait(
    async () => {
      if (!windowsTitled(title).includes(id)) return true; // gone: nothing more to type
      const now = userTime(id);
      if (now !== null && now !== before) return true;
      if (xdotool('getwindowfocus') !== id) xdotool('windowfocus', '--sync', id);
      if (xdotool('getwindowfocus') === id) xdotool('key', 'shift');
      return false;
    },
    60000,
    `the chooser "${title}" takes keys`,
    200,
  );
  return windowsTitled(title).includes(id);
}

/**
 * Picks `path` in the chooser window `id` as a person types it: Ctrl+L, the path, Return, once the
 * dialog takes keys. Should the dialog stay, the typing is done again, at a slower pace.
 */
export async function chooseInChooser(driver, id, path, { title = 'Open', attempts = 4 } = {}) {
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    const pace = String(40 * attempt);
    xdotool('windowfocus', '--sync', id);
    if (!(await chooserTakesKeys(driver, id, title))) return;
    // Each step is sent once the dialog has handled the one before: typed straight after Ctrl+L
    // and Return, the path is often lost while the chooser is still filling its first listing.
    xdotool('key', '--clearmodifiers', '--delay', pace, 'ctrl+l');
    if (!(await chooserTakesKeys(driver, id, title))) return;
    xdotool('type', '--clearmodifiers', '--delay', pace, path);
    if (!(await chooserTakesKeys(driver, id, title))) return;
    xdotool('key', '--clearmodifiers', '--delay', pace, 'Return');
    const gone = await driver
      .wait(async () => !windowsTitled(title).includes(id), 30000 * attempt)
      .then(() => true, () => false);
    if (gone) return;
    // Said aloud, so that a slow run shows where its time went.
    process.stderr.write(`the chooser did not take ${path} on typing ${attempt}; typing again\n`);
  }
  throw new Error(`the chooser did not take the path ${path}`);
}

/**
 * Presses `key` (an xdotool key name such as Escape or alt+c) in the native dialog window `id`
 * until the dialog has gone, as a person answering it does.
 */
export async function answerDialog(driver, id, key, { title = 'Open', attempts = 4 } = {}) {
  for (let attempt = 1; attempt <= attempts; attempt += 1) {
    xdotool('windowfocus', '--sync', id);
    if (!(await chooserTakesKeys(driver, id, title))) return;
    xdotool('key', '--clearmodifiers', '--delay', String(40 * attempt), key);
    const gone = await driver
      .wait(async () => !windowsTitled(title).includes(id), 30000 * attempt)
      .then(() => true, () => false);
    if (gone) return;
    process.stderr.write(`the dialog "${title}" did not close on ${key} ${attempt}; pressing it again\n`);
  }
  throw new Error(`the dialog "${title}" did not close on ${key}`);
}

/** Closes the chooser window `id` with Escape, as a person cancelling it does. */
export function cancelChooser(driver, id, options = {}) {
  return answerDialog(driver, id, 'Escape', options);
}

/** Waits until no visible chooser titled `title` is left. */
export async function waitForChooserGone(driver, { title = 'Open', timeout = 30000 } = {}) {
  await driver.wait(async () => windowsTitled(title).length === 0, timeout, `the chooser "${title}" closed`);
}

/**
 * A real pointer click (move, press, release) on the first shown element matching `selector` (a
 * CSS selector, or a selenium locator such as By.xpath(...)).
 */
export async function pointerClick(driver, selector) {
  const locator = typeof selector === 'string' ? By.css(selector) : selector;
  // An element rebuilt between finding it and the click (a prompt filled in again) is found anew.
  for (let attempt = 1; ; attempt += 1) {
    const element = await driver.wait(async () => {
      const found = await driver.findElements(locator);
      for (const candidate of found) if (await candidate.isDisplayed().catch(() => false)) return candidate;
      return null;
    }, 60000, `${selector} is shown`);
    try {
      // A person scrolls to a control before clicking it.
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center', inline: 'center' })", element);
      await driver.actions().move({ origin: element }).press().release().perform();
      return;
    } catch (err) {
      if (attempt >= 5 || err?.name !== 'StaleElementReferenceError') throw err;
    }
  }
}

/** The header's Open button, then `path` picked in the chooser it opens. */
export async function openThroughChooser(driver, path) {
  await pointerClick(driver, '#open-btn');
  await chooseInChooser(driver, await waitForChooser(driver), path);
}
