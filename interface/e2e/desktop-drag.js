// Real pointer input on the test display (xdotool), for drags into the program's window: a drag made
// of small steps as a hand makes it, and a file drag started in another program (a real desktop drag
// source beside the program).
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { programPath } from './harness.js';

export const dragSourcePath = join(dirname(programPath), 'tavro_test_drag_source');

export function xdo(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

// The id of the shown window whose title is exactly `name` (of the process `pid`, when given).
export function windowId(name, pid = null) {
  const owner = pid ? ['--pid', pid] : [];
  return xdo('search', '--onlyvisible', ...owner, '--name', `^${name}$`).split('\n')[0];
}

// The screen position of the named window's top-left corner, and its size.
export function windowGeometry(name) {
  const geometry = Object.fromEntries(
    xdo('getwindowgeometry', '--shell', windowId(name))
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(geometry.X), y: Number(geometry.Y), width: Number(geometry.WIDTH), height: Number(geometry.HEIGHT) };
}

export function windowOrigin(name) {
  const { x, y } = windowGeometry(name);
  return { x, y };
}

export async function waitForWindow(driver, name) {
  await driver.wait(() => {
    try {
      return xdo('search', '--onlyvisible', '--name', `^${name}$`) !== '';
    } catch {
      return false;
    }
  }, 20000, `the window ${name} is shown`);
}

// A real drag: press, move in small steps (the toolkit starts a drag after a few pixels and follows
// the pointer from event to event), then hover over the target with small moves, as a hand does,
// until the page shows it takes the drag there (`over()`), and release.
export async function drag(driver, from, to, over, what) {
  const args = ['mousemove', from.x, from.y, 'mousedown', 1];
  const steps = 12;
  for (let i = 1; i <= steps; i += 1) {
    args.push('sleep', 0.06, 'mousemove', Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
  }
  xdo(...args);
  let dx = 1;
  try {
    await driver.wait(async () => {
      dx = -dx;
      xdo('mousemove', to.x + dx, to.y);
      return over();
    }, 20000, what);
  } finally {
    xdo('mouseup', 1);
  }
}

// Drags `path` from the drag source program onto the screen point `to`, until `over()` says the
// window takes it, then until `arrived()` says the drop reached the page.
export async function dragFileFrom(driver, path, to, { over, arrived }) {
  const source = spawn(dragSourcePath, ['1040', '40', path], { stdio: ['ignore', 'pipe', 'ignore'] });
  try {
    // The helper says when its window is shown and can start a drag.
    await new Promise((resolve, reject) => {
      let said = '';
      source.stdout.on('data', (chunk) => (said += chunk).includes('ready') && resolve());
      source.once('exit', (code) => reject(new Error(`the drag source ended (${code})`)));
    });
    await waitForWindow(driver, 'tavro-drag-source');
    const origin = windowOrigin('tavro-drag-source');
    await drag(driver, { x: origin.x + 60, y: origin.y + 50 }, await to(), over, 'the window takes the file drag');
    // The dropped paths are asked of the source after the release: it stays until they arrived.
    await driver.wait(arrived, 20000, 'the drop reached the page');
  } finally {
    source.kill();
  }
}
