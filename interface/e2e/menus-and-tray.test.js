// The page's menus and tray icons in the real window: a menu built from the page with its items is
// popped up and seen open on the display, an item chosen with the real pointer reaches a page
// listener, a menu bar set on the window pushes the page down and opens under the pointer, and the
// items' texts, check marks and enabled states read back as set. A tray icon is made, found and
// removed by its id; with no tray host on the display it says it is not shown.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { startProgram, inPage, waitForStart, waitForSettings, programPath } from './harness.js';
import { inNamespaces } from './namespaces-in-page.js';

const trayHostPath = join(dirname(programPath), 'tavro_test_tray_host');

let run;
let fullHeight; // the page's height while the window has no menu bar

function xdo(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

// The windows shown straight on the screen without a window manager's say (menus, tooltips), with
// their geometry on the screen.
function shownPopups() {
  const tree = execFileSync('xwininfo', ['-root', '-children'], { encoding: 'utf8' });
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]);
  const popups = [];
  for (const id of ids) {
    let info;
    try {
      info = execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' });
    } catch {
      continue; // gone meanwhile
    }
    if (!/Map State: IsViewable/.test(info) || !/Override Redirect State: yes/.test(info)) continue;
    const field = (name) => Number(info.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
    popups.push({ id, x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') });
  }
  return popups;
}

// The screen position of the program's window.
function windowOrigin() {
  const id = xdo('search', '--onlyvisible', '--name', '^Tavro$').split('\n')[0];
  const geometry = Object.fromEntries(xdo('getwindowgeometry', '--shell', id).split('\n').map((line) => line.split('=')));
  return { x: Number(geometry.X), y: Number(geometry.Y) };
}

// Waits for a menu window on the screen holding the point, or, with no point, for any menu window
// bigger than a tooltip.
async function waitForPopup(what, point) {
  let found = null;
  await run.driver.wait(() => {
    found = shownPopups().find((p) => p.width > 40 && p.height > 20 &&
      (!point || (point.x >= p.x - 2 && point.x <= p.x + p.width && point.y >= p.y - 2 && point.y <= p.y + p.height)));
    return Boolean(found);
  }, 20000, what);
  return found;
}

async function waitForNoPopup(what) {
  await run.driver.wait(() => !shownPopups().some((p) => p.width > 40 && p.height > 20), 20000, what);
}

const withNamespaces = (body, ...args) => inNamespaces(run.driver, body, ...args);

before(async () => {
  run = await startProgram();
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings)', 'the page is ready');
  await waitForSettings(run.driver);
  // Every item the user chooses is kept in the page, in order, by a listener of the event namespace.
  fullHeight = await run.driver.executeScript('return window.innerHeight');
  await inPage(
    run.driver,
    `window.__chosen = [];
     await window.__TAVRO_INTERNALS__.event.listen('menu-item-click', (event) => window.__chosen.push(event.payload));`,
  );
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
});

test('menu: items are made, placed, read and changed from the page; bad arguments say why', async () => {
  const result = await withNamespaces(
    `const menu = await ns.menu.new({ id: 'reading', items: [
       { id: 'open', text: 'Open', accelerator: 'CmdOrCtrl+O' },
       { kind: 'separator' },
       { id: 'wrap', text: 'Wrap lines', checked: true },
       { id: 'recent', text: 'Recent', items: [{ id: 'first', text: 'First book' }] },
     ] });
     const open = await ns.menu.get(menu.rid, 'open');
     await ns.menu.append(menu.rid, { id: 'quit-here', text: 'Close book' });
     await ns.menu.prepend(menu.rid, [{ id: 'new', text: 'New' }]);
     await ns.menu.insert(menu.rid, { id: 'save', text: 'Save' }, 2);
     const removed = await ns.menu.removeAt(menu.rid, 0);
     const wrap = await ns.menu.get(menu.rid, 'wrap');
     await ns.menu.setText(open.rid, 'Open…');
     await ns.menu.setChecked(wrap.rid, false);
     await ns.menu.setEnabled(open.rid, false);
     await ns.menu.setAccelerator(open.rid, 'Ctrl+Shift+O');
     const first = await ns.menu.get(menu.rid, 'first');
     const recent = await ns.menu.get(menu.rid, 'recent');
     await ns.menu.remove(recent.rid, first.rid);
     // An icon from an image the page made; an item closed as a resource leaves its menu.
     const image = await ns.image.new(new Uint8Array(16 * 16 * 4).fill(255), 16, 16);
     await ns.menu.setIcon(wrap.rid, image);
     const save = await ns.menu.get(menu.rid, 'save');
     await ns.resources.close(save.rid);
     return {
       wrapIcon: (await ns.menu.get(menu.rid, 'wrap')).icon,
       saveClosed: await outcome(ns.menu.text(save.rid)),
       closedAgain: await outcome(ns.resources.close(save.rid)),
       menu,
       removed: removed.id,
       ids: (await ns.menu.items(menu.rid)).map((item) => item.id),
       text: await ns.menu.text(open.rid),
       checked: await ns.menu.isChecked(wrap.rid),
       enabled: await ns.menu.isEnabled(open.rid),
       open: await ns.menu.get(menu.rid, 'open'),
       recentItems: await ns.menu.items(recent.rid),
       missing: await ns.menu.get(menu.rid, 'nothing'),
       refusals: {
         noMenu: await outcome(ns.menu.items(987654)),
         noCheck: await outcome(ns.menu.isChecked(open.rid)),
         badKey: await outcome(ns.menu.setAccelerator(open.rid, 'Ctrl+Hyper')),
         outside: await outcome(ns.menu.insert(menu.rid, { text: 'Far' }, 40)),
         noIcon: await outcome(ns.menu.setIcon(open.rid, 424242)),
         help: await outcome(ns.menu.setAsHelpMenu(recent.rid)),
         windows: await outcome(ns.menu.setAsWindowsMenu(recent.rid)),
         otherWindow: await outcome(ns.menu.setAsWindowMenu(menu.rid, 'second')),
       },
     };`,
  );
  assert.equal(result.menu.kind, 'menu');
  assert.equal(result.menu.id, 'reading');
  assert.equal(result.menu.count, 4);
  assert.equal(result.removed, 'new');
  assert.deepEqual(result.ids, ['open', result.ids[1], 'wrap', 'recent', 'quit-here'], 'Save was closed');
  assert.match(result.ids[1], /^item-\d+$/, 'the separator has an id of its own');
  assert.equal(result.wrapIcon, true);
  assert.match(result.saveClosed.error, /^No such menu item: resource \d+ is not a menu item$/);
  assert.match(result.closedAgain.error, /^There is no resource \d+: it was closed or never made$/);
  assert.equal(result.text, 'Open…');
  assert.equal(result.checked, false);
  assert.equal(result.enabled, false);
  assert.deepEqual(
    { text: result.open.text, enabled: result.open.enabled, accelerator: result.open.accelerator, kind: result.open.kind },
    { text: 'Open…', enabled: false, accelerator: 'Ctrl+Shift+O', kind: 'normal' },
  );
  assert.deepEqual(result.recentItems, []);
  assert.equal(result.missing, null);
  assert.deepEqual(result.refusals, {
    noMenu: { error: 'No such menu: resource 987654 is not a menu or submenu' },
    noCheck: { error: `The menu item ${result.open.rid} has no check mark: it is not a check item` },
    badKey: { error: 'The accelerator "Ctrl+Hyper" names a key this desktop does not know: Hyper' },
    outside: { error: 'The position 40 is outside the menu, which holds 5 items' },
    noIcon: { error: 'There is no resource 424242: it was closed or never made' },
    help: { error: 'This desktop has no help menu of the application: GTK shows a menu only as a window\'s menu bar or as a popup' },
    windows: { error: 'This desktop has no windows menu of the application: GTK shows a menu only as a window\'s menu bar or as a popup' },
    otherWindow: { error: 'No such window: "second" (this program has one window, "main")' },
  });
});

test('menu: popped up at a point of the window it opens there, and an item chosen with the pointer reaches the page', async () => {
  await waitForNoPopup('no menu is open yet');
  const menu = await withNamespaces(
    `const menu = await ns.menu.new({ items: [{ id: 'choose-me', text: 'Choose me' }] });
     await ns.menu.popup(menu.rid, { x: 120, y: 90 });
     return menu;`,
  );
  const origin = windowOrigin();
  const popup = await waitForPopup('the menu is shown at the point', { x: origin.x + 121, y: origin.y + 91 });
  assert.ok(Math.abs(popup.x - (origin.x + 120)) <= 2 && Math.abs(popup.y - (origin.y + 90)) <= 2, `the menu opens at the point (${JSON.stringify(popup)})`);
  xdo('mousemove', popup.x + Math.round(popup.width / 2), popup.y + Math.round(popup.height / 2));
  xdo('click', 1);
  await run.driver.wait(() => run.driver.executeScript('return window.__chosen.length > 0'), 20000, 'the choice reached the page');
  const chosen = await run.driver.executeScript('return window.__chosen.shift()');
  assert.deepEqual(chosen, { rid: (await withNamespaces(`return (await ns.menu.get(args[0], 'choose-me')).rid;`, menu.rid)), id: 'choose-me' });
  await waitForNoPopup('the menu closed after the choice');

  // At the pointer: where the pointer is, the menu opens.
  xdo('mousemove', origin.x + 300, origin.y + 200);
  await withNamespaces(`await ns.menu.popup(args[0]);`, menu.rid);
  const atPointer = await waitForPopup('the menu is shown at the pointer', { x: origin.x + 301, y: origin.y + 201 });
  assert.ok(Math.abs(atPointer.x - (origin.x + 300)) <= 2, 'the menu opens at the pointer');
  xdo('key', 'Escape');
  await waitForNoPopup('Escape closed the menu');
});

test('menu: set as the window\'s menu bar it takes the top of the window, opens under the pointer and a check item toggles', async () => {
  const before = await run.driver.executeScript('return window.innerHeight');
  const ids = await withNamespaces(
    `const bar = await ns.menu.new({ id: 'bar', items: [
       { id: 'view', text: 'View', items: [{ id: 'strip', text: 'Reading strip', checked: false }] },
     ] });
     await ns.menu.setAsWindowMenu(bar.rid);
     return { bar: bar.rid, strip: (await ns.menu.get(bar.rid, 'strip')).rid };`,
  );
  await run.driver.wait(() => run.driver.executeScript(`return window.innerHeight < ${before} - 10`), 20000, 'the page was pushed down by the bar');
  const barHeight = before - (await run.driver.executeScript('return window.innerHeight'));
  assert.ok(barHeight > 10 && barHeight < 80, `the bar is as tall as a menu bar (${barHeight} px)`);

  const origin = windowOrigin();
  xdo('mousemove', origin.x + 20, origin.y + Math.round(barHeight / 2));
  xdo('click', 1);
  const submenu = await waitForPopup('the bar\'s View menu opened under it');
  assert.ok(submenu.y >= origin.y + barHeight - 4, 'the menu opens below the bar');
  xdo('mousemove', submenu.x + Math.round(submenu.width / 2), submenu.y + Math.round(submenu.height / 2));
  xdo('click', 1);
  await run.driver.wait(() => run.driver.executeScript('return window.__chosen.length > 0'), 20000, 'the check item reached the page');
  assert.deepEqual(await run.driver.executeScript('return window.__chosen.shift()'), { rid: ids.strip, id: 'strip', checked: true });
  assert.equal(await withNamespaces(`return ns.menu.isChecked(args[0]);`, ids.strip), true);

  // Renamed while shown, the bar shows the new text; closed, it leaves the window to the page.
  await withNamespaces(`await ns.menu.setText(args[0], 'Display');`, (await withNamespaces(`return (await ns.menu.get(args[0], 'view')).rid;`, ids.bar)));
  assert.equal(await withNamespaces(`return ns.menu.text((await ns.menu.get(args[0], 'view')).rid);`, ids.bar), 'Display');
  await withNamespaces(`await ns.resources.close(args[0]);`, ids.bar);
  await run.driver.wait(() => run.driver.executeScript(`return window.innerHeight === ${before}`), 20000, 'the bar is gone with its menu');
});

test('menu: the default menu holds the usual submenus; as the application\'s menu it is the window\'s bar', async () => {
  const before = fullHeight;
  const texts = await withNamespaces(
    `const menu = await ns.menu.createDefault();
     await ns.menu.setAsAppMenu(menu.rid);
     return (await ns.menu.items(menu.rid)).map((item) => item.text);`,
  );
  assert.deepEqual(texts, ['File', 'Edit', 'Window', 'Help']);
  await run.driver.wait(() => run.driver.executeScript(`return window.innerHeight < ${before} - 10`), 20000, 'the default menu is the window\'s bar');
});

test('tray: an icon is made, found and removed by id; with no tray host it says it is not shown', async () => {
  const result = await withNamespaces(
    `const menu = await ns.menu.new({ items: [{ text: 'Show reader' }] });
     const icon = await ns.tray.new({ id: 'reader', tooltip: 'Tavro', menu: menu.rid });
     const calls = {
       title: await outcome(ns.tray.setTitle(icon.rid, 'Reading')),
       tooltip: await outcome(ns.tray.setTooltip(icon.rid, 'Tavro — reading')),
       visible: await outcome(ns.tray.setVisible(icon.rid, false)),
       leftClick: await outcome(ns.tray.setShowMenuOnLeftClick(icon.rid, false)),
       template: await outcome(ns.tray.setIconAsTemplate(icon.rid, true)),
       iconDefault: await outcome(ns.tray.setIcon(icon.rid, null)),
       iconMissing: await outcome(ns.tray.setIcon(icon.rid, 424242)),
       iconOfMenu: await outcome(ns.tray.setIcon(icon.rid, menu.rid)),
       withFlag: await outcome(ns.tray.setIconWithTemplateFlag(icon.rid, null, false)),
       menu: await outcome(ns.tray.setMenu(icon.rid, null)),
       noMenu: await outcome(ns.tray.setMenu(icon.rid, 987654)),
       tempDir: await outcome(ns.tray.setTempDirPath(icon.rid, '/tmp/tavro-tray')),
       relativeDir: await outcome(ns.tray.setTempDirPath(icon.rid, 'icons')),
     };
     const found = await ns.tray.getById('reader');
     const twice = await outcome(ns.tray.new({ id: 'reader' }));
     const removed = await outcome(ns.tray.removeById('reader'));
     return { menuRid: menu.rid, icon, calls, found, twice, removed, after: await ns.tray.getById('reader'),
       again: await outcome(ns.tray.removeById('reader')), gone: await outcome(ns.tray.setTitle(icon.rid, 'x')) };`,
  );
  const note = 'No tray host on this desktop: the icon is not shown';
  assert.equal(result.icon.id, 'reader');
  assert.equal(result.icon.shown, false);
  assert.equal(result.icon.note, note);
  assert.equal(result.icon.tooltip, 'Tavro');
  assert.deepEqual(result.calls, {
    title: { value: null },
    tooltip: { value: null },
    visible: { value: null },
    leftClick: { value: null },
    template: { value: null },
    iconDefault: { value: null },
    iconMissing: { error: 'There is no resource 424242: it was closed or never made' },
    iconOfMenu: { error: `The resource ${result.menuRid} is a menu, not an image` },
    withFlag: { value: null },
    menu: { value: null },
    noMenu: { error: 'No such menu: resource 987654 is not a menu or submenu' },
    tempDir: { value: null },
    relativeDir: { error: 'The tray\'s temporary folder must be an absolute path' },
  });
  assert.deepEqual(result.found, {
    rid: result.icon.rid, id: 'reader', visible: false, shown: false, title: 'Reading', tooltip: 'Tavro — reading',
    menu: null, showMenuOnLeftClick: false, iconAsTemplate: false, tempDirPath: '/tmp/tavro-tray', note,
  });
  assert.deepEqual(result.twice, { error: 'A tray icon with the id "reader" already exists' });
  assert.deepEqual(result.removed, { value: null });
  assert.equal(result.after, null);
  assert.deepEqual(result.again, { error: 'No such tray icon: none has the id "reader"' });
  assert.deepEqual(result.gone, { error: `There is no resource ${result.icon.rid}: it was closed or never made` });
});

test('tray: with a tray host on the display an icon says it is shown, and not once the host has gone', async () => {
  const host = spawn(trayHostPath, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    await new Promise((resolve, reject) => {
      host.stdout.on('data', (chunk) => chunk.toString().includes('ready') && resolve());
      host.once('exit', (code) => reject(new Error(`the tray host ended (${code})`)));
    });
    const shown = await withNamespaces(`return ns.tray.new({ id: 'hosted', tooltip: 'Tavro' });`);
    assert.equal(shown.shown, true);
    assert.equal(shown.note, undefined);
  } finally {
    host.kill('SIGTERM');
    await new Promise((resolve) => (host.exitCode !== null || host.signalCode !== null ? resolve() : host.once('exit', resolve)));
  }
  const after = await withNamespaces(`return ns.tray.getById('hosted');`);
  assert.deepEqual({ shown: after.shown, note: after.note }, { shown: false, note: 'No tray host on this desktop: the icon is not shown' });
});

test('menu and tray: operations the grants do not admit keep the grants\' refusal; the page cannot fake a choice', async () => {
  const result = await withNamespaces(
    `return Promise.all([
       outcome(ns.service('menu', 'set_as_dock_menu', {})),
       outcome(ns.service('tray', 'set_icon_from_file', {})),
       outcome(ns.service('menu', 'close', {})),
       outcome(ns.event.emit('menu-item-click', { id: 'forged' })),
       outcome(ns.event.emit('tray-icon-click', { id: 'forged' })),
     ]);`,
  );
  assert.deepEqual(result, [
    { error: 'Command menu|set_as_dock_menu not allowed by ACL' },
    { error: 'Command tray|set_icon_from_file not allowed by ACL' },
    { error: 'Command menu|close not allowed by ACL' },
    // The host's own events, which the page cannot send in the user's name.
    { error: 'The event menu-item-click is the host\'s own: the page cannot send it' },
    { error: 'The event tray-icon-click is the host\'s own: the page cannot send it' },
  ]);
});
