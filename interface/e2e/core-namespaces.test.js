// The shell's core namespaces in the real window, with a window manager on the display so that the
// window's state is kept as a desktop keeps it: every operation the grants admit is called from the
// page with real arguments and its answer checked against what the display, the window manager, the
// files and the profile's folders say; what the grants do not admit keeps the grants' refusal.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, writeFileSync, mkdirSync, existsSync, readlinkSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { deflateSync, crc32 } from 'node:zlib';
import { get } from 'node:http';
import JSZip from 'jszip';
import { startProgram, makeProfile, inPage, waitForStart, waitForSettings, fixture } from './harness.js';
import { dragSourcePath, xdo, windowId, waitForWindow, dragFileFrom } from './desktop-drag.js';

let run;
let wm;
let win; // the X window of "Tavro"
const ACL = /not allowed by ACL/;
// Every answer of a granted operation, checked at the end for the grants' refusal text.
const grantedAnswers = [];

function x11(command, ...args) {
  return execFileSync(command, args.map(String), { encoding: 'utf8' });
}

// Where the display puts the window's client area, and its size, as xwininfo reads them.
function clientGeometry() {
  const info = x11('xwininfo', '-id', win);
  const read = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: read('Absolute upper-left X'), y: read('Absolute upper-left Y'), width: read('Width'), height: read('Height') };
}

function wmState() {
  return x11('xprop', '-id', win, '_NET_WM_STATE');
}

function frameExtents() {
  const [left, right, top, bottom] = x11('xprop', '-id', win, '_NET_FRAME_EXTENTS').split('=')[1].split(',').map(Number);
  return { left, right, top, bottom };
}

// The PNG of `rgba` at `width` × `height`, written here without any image library.
function encodePng(rgba, width, height) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8 bits, RGBA
  const rows = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y += 1) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// Runs `body` in the page with `ns` the shell's object; `outcome(promise)` settles to { value } or
// { error, type } (the rejection's text and, for an Error, its kind). Granted calls are recorded.
async function page(body, ...args) {
  const result = await inPage(
    run.driver,
    `const ns = window.__TAVRO_INTERNALS__;
     const outcome = (promise) => Promise.resolve().then(() => promise).then(
       (value) => ({ value: value instanceof Uint8Array ? Array.from(value) : value }),
       (error) => typeof error === 'string' ? { error } : { error: String(error && error.message), type: error && error.name });
     ${body}`,
    ...args,
  );
  return result;
}

async function granted(body, ...args) {
  const result = await page(body, ...args);
  grantedAnswers.push(result);
  return result;
}

before(async () => {
  const profile = makeProfile();
  // The user's own folders, as a desktop names them.
  writeFileSync(join(profile.config, 'user-dirs.dirs'), 'XDG_DOCUMENTS_DIR="$HOME/Papers"\nXDG_DOWNLOAD_DIR="$HOME/Incoming"\n');
  mkdirSync(join(profile.home, 'Papers'));
  mkdirSync(join(profile.home, 'Incoming'));
  assert.ok(existsSync('/usr/bin/openbox'), 'the window manager openbox is installed (scripts/apt-packages.txt)');
  wm = spawn('openbox', ['--sm-disable'], { env: { ...process.env, HOME: profile.home }, stdio: 'ignore' });
  await new Promise((resolve, reject) => {
    const look = () => {
      try {
        if (/window id/.test(x11('xprop', '-root', '_NET_SUPPORTING_WM_CHECK'))) return resolve();
      } catch {
        // the display answers once the manager is up
      }
      if (wm.exitCode !== null) return reject(new Error('openbox ended'));
      setTimeout(look, 100);
    };
    look();
  });
  run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings)', 'the page is ready');
  await waitForSettings(run.driver);
  await run.driver.manage().setTimeouts({ script: 60000 });
  await waitForWindow(run.driver, 'Tavro');
  // This run's own window, whatever else is on the display.
  win = windowId('Tavro', run.programPid);
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
  if (wm && wm.exitCode === null) wm.kill();
});

test('app: the identity of the application, what the shell offers, listeners registered and removed', async () => {
  const result = await granted(
    `const id = await ns.app.registerListener('resumed', () => {});
     return {
       name: await ns.app.getName(), version: await ns.app.getVersion(), identifier: await ns.app.getIdentifier(),
       bundle: await ns.app.getBundleType(), shell: await ns.app.getShellVersion(),
       several: await ns.app.supportsMultipleWindows(),
       id, removed: await outcome(ns.app.removeListener('resumed', id)),
       again: await outcome(ns.app.removeListener('resumed', id)),
       notAFunction: await outcome(ns.app.registerListener('resumed', 'handler')),
     };`,
  );
  assert.equal(result.name, 'Tavro');
  assert.equal(result.version, '0.1.6');
  assert.equal(result.identifier, 'com.morvadelin.tavro-reader');
  assert.equal(result.bundle, null, 'the program runs as built, from no package');
  assert.match(result.shell, /^WebKitGTK \d+\.\d+\.\d+ on GTK 3\.\d+\.\d+$/);
  assert.equal(result.several, false);
  assert.equal(typeof result.id, 'number');
  assert.deepEqual(result.removed, { value: null });
  assert.deepEqual(result.again, { error: `There is no application listener ${result.id} for resumed` });
  assert.deepEqual(result.notAFunction, { error: 'app.registerListener: argument handler must be a function', type: 'TypeError' });
});

test('arguments: a function or a page element is refused in the page with a TypeError', async () => {
  const result = await page(
    `return {
       fn: await outcome(ns.event.emit('probe', () => 1)),
       node: await outcome(ns.image.fromBytes(document.body)),
       nested: await outcome(ns.path.join('a', { toString: () => 'b', deep: [document.createElement('p')] })),
       inOptions: await outcome(ns.event.listen('probe', () => {}, { target: () => 'main' })),
       circular: await outcome((() => { const o = {}; o.self = o; return ns.event.emit('probe', o); })()),
       symbol: await outcome(ns.path.normalize(Symbol('x'))),
     };`,
  );
  assert.deepEqual(result, {
    fn: { error: 'event.emit: argument payload is a function, which cannot be sent to the host', type: 'TypeError' },
    node: { error: 'image.fromBytes: argument bytes is a page element, which cannot be sent to the host', type: 'TypeError' },
    nested: { error: 'path.join: argument paths[1].toString is a function, which cannot be sent to the host', type: 'TypeError' },
    inOptions: { error: 'event.listen: argument options.target is a function, which cannot be sent to the host', type: 'TypeError' },
    circular: { error: 'event.emit: argument payload.self refers to itself, which cannot be sent to the host', type: 'TypeError' },
    symbol: { error: 'path.normalize: argument path is a symbol, which cannot be sent to the host', type: 'TypeError' },
  });
});

test('event: the page hears its own events, to all or to its label, until it stops listening', async () => {
  const result = await granted(
    `const heard = [];
     const all = await ns.event.listen('probe', (e) => heard.push(['all', e.payload]));
     const mine = await ns.event.listen('probe', (e) => heard.push(['main', e.payload]), { target: 'main' });
     const other = await ns.event.listen('probe', (e) => heard.push(['other', e.payload]), { target: 'elsewhere' });
     const until = (n) => new Promise((resolve) => { const t = setInterval(() => heard.length >= n && (clearInterval(t), resolve()), 20); });
     await ns.event.emit('probe', { n: 1, list: [1, 'two'] });
     await until(3);
     await ns.event.emitTo('main', 'probe', 2);
     await until(5);
     const stopped = await outcome(ns.event.unlisten('probe', all));
     await ns.event.emit('probe', 3);
     await until(7);
     return {
       ids: [all, mine, other].every((id) => typeof id === 'number'),
       heard, stopped,
       again: await outcome(ns.event.unlisten('probe', all)),
       nowhere: await outcome(ns.event.emitTo('nowhere', 'probe', 4)),
       badName: await outcome(ns.event.emit('two words', 5)),
       forged: await outcome(ns.event.emit('tavro://drag-drop', { type: 'drop', paths: ['/etc/passwd'] })),
       cleanup: [await ns.event.unlisten('probe', mine), await ns.event.unlisten('probe', other)],
     };`,
  );
  assert.equal(result.ids, true);
  assert.deepEqual(result.heard, [
    ['all', { n: 1, list: [1, 'two'] }], ['main', { n: 1, list: [1, 'two'] }], ['other', { n: 1, list: [1, 'two'] }],
    ['all', 2], ['main', 2],
    ['main', 3], ['other', 3],
  ]);
  assert.deepEqual(result.stopped, { value: null });
  assert.match(result.again.error, /^There is no listener \d+ for the event probe$/);
  assert.deepEqual(result.nowhere, { error: 'No window or web view is labelled "nowhere"' });
  assert.match(result.badName.error, /^An event name is made of letters, digits/);
  assert.deepEqual(result.forged, { error: "The event tavro://drag-drop is the host's own: the page cannot send it" });
  assert.deepEqual(result.cleanup, [null, null]);
});

test('event: what the host emits reaches a listener of the namespace: a real file drag and the sign-in code', async (t) => {
  await granted(
    `window.__heard = [];
     await ns.event.listen('tavro://drag-drop', (e) => window.__heard.push(e.payload));
     await ns.event.listen('oauth-code', (e) => window.__heard.push(e.payload));
     return true;`,
  );
  const port = await page(`return ns.invoke('oauth_loopback_start');`);
  await new Promise((resolve, reject) => get(`http://127.0.0.1:${port}/?code=c0de&state=s1`, (response) => response.resume().on('end', resolve)).on('error', reject));
  await run.driver.wait(() => run.driver.executeScript('return window.__heard.some((p) => p.code === "c0de")'), 20000, 'the sign-in code was heard');
  assert.deepEqual(await run.driver.executeScript('return window.__heard.find((p) => p.code)'), { code: 'c0de', error: '', state: 's1' });

  if (!existsSync(dragSourcePath)) return t.skip(`the drag source helper is not built at ${dragSourcePath}`);
  const book = fixture('txt/middlemarch-pg145.txt');
  const geometry = clientGeometry();
  await dragFileFrom(run.driver, book, async () => ({ x: geometry.x + 200, y: geometry.y + 200 }), {
    over: () => run.driver.executeScript("return window.__heard.some((p) => p.type === 'enter' || p.type === 'over')"),
    arrived: () => run.driver.executeScript("return window.__heard.some((p) => p.type === 'drop')"),
  });
  const drops = await run.driver.executeScript("return window.__heard.filter((p) => p.type === 'drop')");
  assert.deepEqual(drops, [{ type: 'drop', paths: [book] }]);
});

test('image: images from RGBA bytes, from PNG and JPEG bytes and from a readable file, read back pixel for pixel', async () => {
  // Known pixels, with every alpha value kind: opaque, clear, half.
  const pixels = Buffer.from([255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 255, 200, 100, 50, 1, 7, 8, 9, 254]);
  const png = encodePng(pixels, 3, 2);
  const cover = await (await JSZip.loadAsync(readFileSync(fixture('epub/idpf-childrens-literature.epub')))).file('EPUB/images/cover.png').async('nodebuffer');
  const coverPath = join(tmpdir(), `tavro-core-cover-${process.pid}.png`);
  writeFileSync(coverPath, cover);
  const comic = await JSZip.loadAsync(readFileSync(fixture('cbz/comicbox-captain-science-001-nested-folder-xml.cbz')));
  const jpeg = await comic.file(/\.jpg$/)[0].async('nodebuffer');

  const result = await granted(
    `const [pixels, png, coverPath, cover, jpeg] = args;
     // The page's own decoding of the same bytes, for the fixtures' pictures.
     const decoded = async (bytes) => {
       const bitmap = await createImageBitmap(new Blob([new Uint8Array(bytes)]), { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
       const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
       const context = canvas.getContext('2d');
       context.drawImage(bitmap, 0, 0);
       return { width: bitmap.width, height: bitmap.height, rgba: Array.from(context.getImageData(0, 0, bitmap.width, bitmap.height).data) };
     };
     const fromRgba = await ns.image.new(new Uint8Array(pixels), 3, 2);
     const fromPng = await ns.image.fromBytes(new Uint8Array(png));
     const fromPath = await ns.image.fromPath(coverPath);
     const fromJpeg = await ns.image.fromBytes(new Uint8Array(jpeg));
     const read = async (rid) => ({ size: await ns.image.size(rid), rgba: Array.from(await ns.image.rgba(rid)) });
     const page = { cover: await decoded(cover), jpeg: await decoded(jpeg) };
     const closed = await outcome(ns.resources.close(fromPng));
     return {
       rids: [fromRgba, fromPng, fromPath, fromJpeg],
       rgba: await read(fromRgba),
       path: await read(fromPath), jpeg: await read(fromJpeg), page,
       closed, afterClose: await outcome(ns.image.size(fromPng)), closedAgain: await outcome(ns.resources.close(fromPng)),
       outside: await outcome(ns.image.fromPath('/etc/hostname')),
       notAnImage: await outcome(ns.image.fromBytes(new Uint8Array([1, 2, 3, 4]))),
       wrongSize: await outcome(ns.image.new(new Uint8Array(pixels), 2, 2)),
       rest: await Promise.all([fromRgba, fromPath, fromJpeg].map((rid) => ns.resources.close(rid))),
     };`,
    [...pixels], [...png], coverPath, [...cover], [...jpeg],
  );
  assert.equal(new Set(result.rids).size, 4, 'each image is a resource of its own');
  assert.deepEqual(result.rgba, { size: { width: 3, height: 2 }, rgba: [...pixels] });
  assert.deepEqual(result.path.size, { width: result.page.cover.width, height: result.page.cover.height });
  assert.ok(result.path.rgba.length === result.page.cover.rgba.length && result.path.rgba.every((v, i) => v === result.page.cover.rgba[i]), 'the fixture PNG reads back as the page decodes it, pixel for pixel');
  assert.deepEqual(result.jpeg.size, { width: result.page.jpeg.width, height: result.page.jpeg.height });
  // Two JPEG decoders may round a little differently; the pictures are the same.
  const difference = result.jpeg.rgba.reduce((sum, v, i) => sum + Math.abs(v - result.page.jpeg.rgba[i]), 0) / result.jpeg.rgba.length;
  assert.ok(difference < 2, `the JPEG reads back as the page decodes it (mean difference ${difference})`);
  assert.deepEqual(result.closed, { value: null });
  const gone = `There is no resource ${result.rids[1]}: it was closed or never made`;
  assert.deepEqual(result.afterClose, { error: gone });
  assert.deepEqual(result.closedAgain, { error: gone });
  assert.deepEqual(result.outside, { error: 'The path is outside the file scope: /etc/hostname' });
  assert.match(result.notAnImage.error, /^The bytes are not an image that can be read/);
  assert.deepEqual(result.wrongSize, { error: 'The RGBA bytes do not fit the size: 2 × 2 pixels take 16 bytes, not 24' });
  assert.deepEqual(result.rest, [null, null, null]);

  // The PNG written here, known pixel for pixel, through the encoded path.
  const own = await granted(`const rid = await ns.image.fromBytes(new Uint8Array(args[0])); return { size: await ns.image.size(rid), rgba: Array.from(await ns.image.rgba(rid)) };`, [...png]);
  assert.deepEqual(own, { size: { width: 3, height: 2 }, rgba: [...pixels] });
  // A small file that declares a picture past the cap is refused, not decoded whole.
  const wide = encodePng(Buffer.alloc(20000 * 4), 20000, 1);
  assert.deepEqual(await granted('return outcome(ns.image.fromBytes(new Uint8Array(args[0])));', [...wide]), {
    error: 'The image is 20000 × 1 pixels: images are taken up to 16384 pixels a side',
  });
});

test('path: the base folders are this profile\'s, and the text operations answer on text alone', async () => {
  const p = run.profile;
  const id = 'com.morvadelin.tavro-reader';
  const names = ['home', 'data', 'config', 'cache', 'appData', 'appLocalData', 'appConfig', 'appCache', 'appLog', 'document', 'download', 'font', 'temp', 'video', 'runtime'];
  const result = await granted(
    `const [names] = args;
     const bases = {};
     for (const name of names) bases[name] = await outcome(ns.path.resolveDirectory(name));
     return {
       bases,
       inside: await ns.path.resolveDirectory('appData', 'books/../books/a.pdf'),
       climbing: await outcome(ns.path.resolveDirectory('appData', '../../elsewhere')),
       unknown: await outcome(ns.path.resolveDirectory('Documents')),
       join: await ns.path.join('/a', 'b', '../c', 'd.txt'),
       joinAbsolute: await ns.path.join('a', '/etc', 'hosts'),
       normalize: await ns.path.normalize('/x//y/./z/..'),
       resolve: await ns.path.resolve('notes', '../books'),
       resolveAbsolute: await ns.path.resolve('/srv', 'x'),
       dirname: await ns.path.dirname('/home/r/book.pdf'),
       basename: await ns.path.basename('/home/r/book.pdf'),
       basenameExt: await ns.path.basename('/home/r/book.pdf', '.pdf'),
       extname: await ns.path.extname('/home/r/archive.tar.gz'),
       noExt: await ns.path.extname('/home/r/.profile'),
       absolute: [await ns.path.isAbsolute('/x'), await ns.path.isAbsolute('x/y')],
       missingPath: await outcome(ns.path.dirname()),
     };`,
    names,
  );
  const value = (name) => result.bases[name].value;
  assert.equal(value('home'), p.home);
  assert.equal(value('data'), p.data);
  assert.equal(value('config'), p.config);
  assert.equal(value('cache'), p.cache);
  assert.equal(value('appData'), p.appData);
  assert.equal(value('appLocalData'), p.appData);
  assert.equal(value('appConfig'), p.appConfig);
  assert.equal(value('appCache'), join(p.cache, id));
  assert.equal(value('appLog'), join(p.appData, 'logs'));
  assert.equal(value('document'), join(p.home, 'Papers'));
  assert.equal(value('download'), join(p.home, 'Incoming'));
  assert.equal(value('font'), join(p.data, 'fonts'));
  assert.equal(value('temp'), tmpdir());
  assert.deepEqual(result.bases.video, { error: 'This desktop sets no video folder' });
  if (process.env.XDG_RUNTIME_DIR?.startsWith('/')) assert.equal(value('runtime'), process.env.XDG_RUNTIME_DIR);
  else assert.deepEqual(result.bases.runtime, { error: 'This desktop sets no runtime folder' });
  // The very folders the host keeps its data in: the settings file and the library database.
  assert.ok(existsSync(join(value('appData'), 'tavro-settings.json')), 'the settings file is in appData');
  assert.ok(existsSync(join(value('appConfig'), 'tavro.db')), 'the library database is in appConfig');
  assert.equal(result.inside, join(p.appData, 'books', 'a.pdf'));
  assert.deepEqual(result.climbing, { error: 'The path climbs out of the base folder: ../../elsewhere' });
  assert.match(result.unknown.error, /^There is no base folder named "Documents"; the base folders are home, data/);
  const programFolder = readlinkSync(`/proc/${run.programPid}/cwd`);
  assert.equal(result.resolve, join(programFolder, 'books'));
  assert.deepEqual(
    { ...result, bases: undefined, inside: undefined, climbing: undefined, unknown: undefined, resolve: undefined },
    {
      bases: undefined, inside: undefined, climbing: undefined, unknown: undefined, resolve: undefined,
      join: '/a/c/d.txt', joinAbsolute: '/etc/hosts', normalize: '/x/y', resolveAbsolute: '/srv/x',
      dirname: '/home/r', basename: 'book.pdf', basenameExt: 'book', extname: '.gz', noExt: '',
      absolute: [true, false], missingPath: { error: 'The option path of path.dirname must be text' },
    },
  );
});

test('webview: the one web view, its place and size in the window, and its developer tools', async () => {
  const client = clientGeometry();
  const result = await granted(
    `return {
       all: await ns.webview.getAll(), position: await ns.webview.position(), size: await ns.webview.size('main'),
       ratio: window.devicePixelRatio, inner: [window.innerWidth, window.innerHeight],
       other: await outcome(ns.webview.size('elsewhere')),
     };`,
  );
  assert.deepEqual(result.all, [{ label: 'main', windowLabel: 'main' }]);
  assert.deepEqual(result.position, { x: 0, y: 0 });
  assert.deepEqual(result.size, { width: client.width, height: client.height }, 'the web view fills the window');
  assert.deepEqual(result.size, { width: result.inner[0] * result.ratio, height: result.inner[1] * result.ratio });
  assert.deepEqual(result.other, { error: 'There is no web view labelled "elsewhere"' });

  // The developer tools open inside the window, below the page, which keeps less of the view.
  const pageHeight = () => run.driver.executeScript('return window.innerHeight');
  const fullHeight = await pageHeight();
  const opened = await granted('return ns.webview.toggleDevtools();');
  assert.equal(opened, true);
  await run.driver.wait(async () => (await pageHeight()) < fullHeight, 30000, 'the developer tools are shown below the page');
  const closed = await granted('return ns.webview.toggleDevtools("main");');
  assert.equal(closed, false);
  await run.driver.wait(async () => (await pageHeight()) === fullHeight, 30000, 'the developer tools are gone');
});

test('window: what the window manager and the display say of the window, and maximisation toggled', async () => {
  xdo('windowactivate', '--sync', win);
  xdo('mousemove', 321, 234);
  const client = clientGeometry();
  const frame = frameExtents();
  const screen = x11('xdpyinfo').match(/dimensions:\s+(\d+)x(\d+) pixels/).slice(1).map(Number);
  await run.driver.wait(() => page('return ns.window.isFocused()'), 20000, 'the activated window says it has the focus');
  const result = await granted(
    `const read = {};
     for (const member of ['title', 'theme', 'scaleFactor', 'innerPosition', 'outerPosition', 'innerSize', 'outerSize',
       'currentMonitor', 'primaryMonitor', 'availableMonitors', 'cursorPosition', 'getAllWindows',
       'isAlwaysOnTop', 'isClosable', 'isDecorated', 'isEnabled', 'isFocused', 'isFullscreen', 'isMaximizable',
       'isMaximized', 'isMinimizable', 'isMinimized', 'isResizable', 'isVisible']) read[member] = await ns.window[member]();
     read.onScreen = await ns.window.monitorFromPoint(10, 10);
     read.offScreen = await ns.window.monitorFromPoint(-5000, 10);
     read.activity = await outcome(ns.window.activityName());
     read.scene = await outcome(ns.window.sceneIdentifier());
     read.other = await outcome(ns.window.title('elsewhere'));
     read.ratio = window.devicePixelRatio;
     return read;`,
  );
  assert.equal(result.title, 'Tavro');
  assert.match(x11('xprop', '-id', win, '_NET_WM_NAME'), /= "Tavro"$/m, 'the title the window shows');
  assert.equal(result.theme, 'light');
  assert.equal(result.scaleFactor, result.ratio);
  assert.deepEqual(result.innerPosition, { x: client.x, y: client.y });
  assert.deepEqual(result.innerSize, { width: client.width, height: client.height });
  assert.deepEqual(result.outerPosition, { x: client.x - frame.left, y: client.y - frame.top });
  assert.deepEqual(result.outerSize, { width: client.width + frame.left + frame.right, height: client.height + frame.top + frame.bottom });
  assert.ok(frame.top > 0, 'the window manager drew a title bar');
  const monitor = result.availableMonitors[0];
  assert.equal(result.availableMonitors.length, 1);
  assert.deepEqual([monitor.position, monitor.size], [{ x: 0, y: 0 }, { width: screen[0], height: screen[1] }]);
  assert.deepEqual(result.currentMonitor, monitor);
  assert.deepEqual(result.onScreen, monitor);
  assert.equal(result.offScreen, null);
  assert.ok(result.primaryMonitor === null || JSON.stringify(result.primaryMonitor) === JSON.stringify(monitor));
  assert.deepEqual(result.cursorPosition, { x: 321, y: 234 });
  assert.deepEqual(result.getAllWindows, ['main']);
  assert.deepEqual(
    ['isAlwaysOnTop', 'isClosable', 'isDecorated', 'isEnabled', 'isFocused', 'isFullscreen', 'isMaximizable', 'isMaximized', 'isMinimizable', 'isMinimized', 'isResizable', 'isVisible'].map((k) => [k, result[k]]),
    [['isAlwaysOnTop', false], ['isClosable', true], ['isDecorated', true], ['isEnabled', true], ['isFocused', true], ['isFullscreen', false],
      ['isMaximizable', true], ['isMaximized', false], ['isMinimizable', true], ['isMinimized', false], ['isResizable', true], ['isVisible', true]],
  );
  assert.equal(xdo('getactivewindow'), win, 'the display agrees the window has the focus');
  assert.doesNotMatch(wmState(), /MAXIMIZED/);
  assert.match(result.activity.error, /not on this platform/);
  assert.match(result.scene.error, /not on this platform/);
  assert.deepEqual(result.other, { error: 'There is no window labelled "elsewhere"' });

  // Maximised, as the window manager keeps it, and back.
  assert.equal(await granted('return ns.window.toggleMaximize();'), null);
  await run.driver.wait(() => /_NET_WM_STATE_MAXIMIZED_VERT/.test(wmState()) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(wmState()), 20000, 'the window manager maximised the window');
  await run.driver.wait(() => page('return ns.window.isMaximized()'), 20000, 'the window says it is maximised');
  const maximised = await granted('return ns.window.innerSize();');
  assert.deepEqual(maximised, { width: clientGeometry().width, height: clientGeometry().height });
  assert.ok(maximised.width > client.width, 'the maximised window is wider');
  assert.equal(await granted('return ns.window.toggleMaximize("main");'), null);
  await run.driver.wait(() => !/MAXIMIZED/.test(wmState()), 20000, 'the window manager restored the window');
  await run.driver.wait(async () => (await page('return ns.window.isMaximized()')) === false, 20000, 'the window says it is restored');
});

test('refusals: what the grants do not admit keeps their text; no granted operation has it', async () => {
  const result = await page(
    `const calls = [['window', 'set_title', { title: 'mine' }], ['window', 'set_size', { width: 10, height: 10 }],
       ['window', 'maximize', {}], ['window', 'close', {}], ['window', 'hide', {}], ['webview', 'create_webview_window', {}],
       ['webview', 'set_webview_size', {}], ['app', 'app_hide', {}], ['image', 'save', {}], ['path', 'remove', {}]];
     return Promise.all(calls.map(([service, operation, options]) => outcome(ns.service(service, operation, options))));`,
  );
  assert.deepEqual(
    result.map((o) => o.error),
    ['window|set_title', 'window|set_size', 'window|maximize', 'window|close', 'window|hide', 'webview|create_webview_window',
      'webview|set_webview_size', 'app|app_hide', 'image|save', 'path|remove'].map((name) => `Command ${name} not allowed by ACL`),
  );
  assert.equal(await page('return ns.window.title()'), 'Tavro', 'the refused setter changed nothing');
  assert.ok(grantedAnswers.length >= 8, 'the granted answers were recorded');
  for (const answer of grantedAnswers) assert.doesNotMatch(JSON.stringify(answer), ACL);
});
