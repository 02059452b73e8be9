// The page loads nothing from this machine by itself: pictures, stylesheets and their imports and
// pictures, fonts, scripts and modules, workers, sound, video, SVG pictures, frames and objects
// aimed at a recording server on 127.0.0.1, under every spelling of the loopback address, are
// refused by the page's policy; the server sees none of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startReader } from './harness.js';

// Spellings of the loopback address that URL parsers take for 127.0.0.1 or ::1.
const HOSTS = ['127.0.0.1', '127.1', '2130706433', '0x7f000001', '0x7f.1', 'localhost', 'localhost.', '[::1]', '[::ffff:127.0.0.1]', 'user@127.0.0.1'];

// Each kind of load, made by the page for `url`; `done()` notes an outcome the page can see (a
// load or error event, a refused promise); the rest show only as the policy's own reports.
const KINDS = {
  img: (url) => `const e = document.createElement('img'); e.onload = e.onerror = done; e.src = '${url}'; document.body.append(e);`,
  stylesheet: (url) => `const e = document.createElement('link'); e.onload = e.onerror = done; e.rel = 'stylesheet'; e.href = '${url}'; document.head.append(e);`,
  cssImport: (url) => `const e = document.createElement('style'); e.textContent = "@import url('${url}');"; document.head.append(e);`,
  cssUrl: (url) => `const e = document.createElement('div'); e.style.cssText = "width:10px;height:10px;background-image:url('${url}')"; document.body.append(e);`,
  font: (url) => `const e = document.createElement('style'); e.textContent = "@font-face{font-family:probe" + n + ";src:url('${url}')} .probe" + n + "{font-family:probe" + n + "}"; document.head.append(e); const t = document.createElement('span'); t.className = 'probe' + n; t.textContent = 'x'; document.body.append(t); document.fonts.load('10px probe' + n).then(done, done);`,
  script: (url) => `const e = document.createElement('script'); e.onload = e.onerror = done; e.src = '${url}'; document.head.append(e);`,
  module: (url) => `import('${url}').then(done, done);`,
  worker: (url) => `try { const w = new Worker('${url}'); w.onerror = done; } catch { done(); }`,
  video: (url) => `const e = document.createElement('video'); e.onloadeddata = e.onerror = done; e.preload = 'auto'; e.src = '${url}'; document.body.append(e);`,
  audio: (url) => `const e = document.createElement('audio'); e.onloadeddata = e.onerror = done; e.preload = 'auto'; e.src = '${url}'; document.body.append(e);`,
  svgImage: (url) => `const s = document.createElementNS('http://www.w3.org/2000/svg', 'svg'); const i = document.createElementNS('http://www.w3.org/2000/svg', 'image'); i.onload = i.onerror = done; i.setAttribute('href', '${url}'); i.setAttribute('width', '5'); i.setAttribute('height', '5'); s.append(i); document.body.append(s);`,
  iframe: (url) => `const e = document.createElement('iframe'); e.src = '${url}'; document.body.append(e);`,
  object: (url) => `const e = document.createElement('object'); e.onload = e.onerror = done; e.data = '${url}'; document.body.append(e);`,
};

async function recordingServer(host) {
  const seen = [];
  const server = createServer((request, response) => {
    seen.push(request.url);
    response.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' });
    response.end('seen');
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(0, host, resolve));
  return { seen, port: server.address().port, close: () => server.close() };
}

test('no load of the page reaches a server on this machine, whatever the spelling of its address', { timeout: 300000 }, async (t) => {
  const v4 = await recordingServer('127.0.0.1');
  t.after(() => v4.close());
  // The same port on ::1 when the machine has it, for the IPv6 spellings.
  const v6 = await recordingServer('::1').catch(() => null);
  t.after(() => v6?.close());
  const run = await startReader();
  t.after(() => run.quit());
  const { driver } = run;

  // Every refusal the page's policy makes is counted by its probe number, and so is every outcome
  // the page sees.
  await driver.executeScript(`window.__refused = [];
    window.__done = new Set();
    document.addEventListener('securitypolicyviolation', (e) => window.__refused.push(e.blockedURI || ''), true);`);
  const probes = [];
  for (const host of HOSTS) {
    const port = host.includes('[') && v6 ? v6.port : v4.port;
    for (const [kind, make] of Object.entries(KINDS)) {
      const n = probes.length;
      const url = `http://${host}:${port}/probe-${n}-${kind}`;
      probes.push({ n, kind, host, url });
      await driver.executeScript(`const n = ${n}; const done = () => window.__done.add(n); ${make(url)}`);
    }
  }
  // Each probe is accounted for: refused by the policy (its own report, or one naming only the
  // server's origin), settled as the page sees it, or seen by a server.
  const seenProbes = () => new Set([...v4.seen, ...(v6?.seen ?? [])].map((path) => Number(/probe-(\d+)/.exec(path)?.[1])));
  await driver.wait(async () => {
    const { refused, done } = await driver.executeScript('return { refused: window.__refused, done: [...window.__done] }');
    const numbered = new Set(refused.map((uri) => Number(/probe-(\d+)/.exec(uri)?.[1])).filter(Number.isInteger));
    const byOrigin = refused.filter((uri) => !/probe-\d+/.test(uri)).length;
    const seen = seenProbes();
    const open = probes.filter((p) => !numbered.has(p.n) && !seen.has(p.n) && !done.includes(p.n));
    return open.length <= byOrigin || seen.size > 0;
  }, 120000, 'every load refused, settled or seen');
  const reached = probes.filter((p) => seenProbes().has(p.n)).map((p) => `${p.kind} via ${p.host}`);
  assert.deepEqual(reached, [], 'loads that reached the server');
  assert.deepEqual([...v4.seen, ...(v6?.seen ?? [])], []);
});
