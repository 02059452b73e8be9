// Fake Google and Microsoft services for the cloud-sync tests, speaking the protocol the client uses:
// the OAuth consent pages (which redirect straight back with a code) and token endpoints with PKCE
// checks on 127.0.0.1, Drive v3 and Graph v1.0 on 127.0.0.2, and Graph's pre-authenticated download
// host on 127.0.0.3. A fake browser registered for http(s) in the profile follows the consent page.
import { createServer } from 'node:http';
import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const b64url = (buffer) => buffer.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

function listen(server, host) {
  return new Promise((resolve) => server.listen(0, host, () => resolve(`http://${host}:${server.address().port}`)));
}

export async function startFakeCloud() {
  const cloud = {
    drive: [], // Google files: {id, name, mimeType, parents, content, modifiedTime}
    oneDrive: null, // {id, content, lastModifiedDateTime}
    consents: [], // the consent pages' query parameters
    tokenForms: [],
    uploads: [], // every write of a synced file
    downloads: [], // requests that reached the download host: {authorization}
    codes: new Map(),
    accessTokens: new Set(),
    refreshTokens: new Set(),
  };
  let serial = 0;
  const stamp = () => new Date(Date.now() + serial).toISOString();
  const send = (response, status, body, headers = {}) => {
    const text = typeof body === 'string' ? body : JSON.stringify(body);
    response.writeHead(status, { 'Content-Type': typeof body === 'string' ? 'text/plain' : 'application/json', ...headers });
    response.end(text);
  };

  async function oauth(request, response, url) {
    if (request.method === 'GET' && (url.pathname === '/o/oauth2/v2/auth' || url.pathname === '/common/oauth2/v2.0/authorize')) {
      const params = Object.fromEntries(url.searchParams);
      cloud.consents.push(params);
      const code = `code-${++serial}`;
      cloud.codes.set(code, params);
      const back = new URL(params.redirect_uri);
      back.searchParams.set('code', code);
      back.searchParams.set('state', params.state);
      return send(response, 302, 'consent given', { Location: back.href });
    }
    if (request.method === 'POST' && (url.pathname === '/token' || url.pathname === '/common/oauth2/v2.0/token')) {
      const form = Object.fromEntries(new URLSearchParams(await readBody(request)));
      cloud.tokenForms.push(form);
      if (form.grant_type === 'authorization_code') {
        const consent = cloud.codes.get(form.code);
        cloud.codes.delete(form.code);
        const verified = consent && b64url(createHash('sha256').update(form.code_verifier || '').digest()) === consent.code_challenge;
        if (!verified || consent.redirect_uri !== form.redirect_uri) return send(response, 400, { error: 'invalid_grant' });
      } else if (!(form.grant_type === 'refresh_token' && cloud.refreshTokens.has(form.refresh_token))) {
        return send(response, 400, { error: 'invalid_grant' });
      }
      const access = `access-${++serial}`;
      const refresh = `refresh-${++serial}`;
      cloud.accessTokens.add(access);
      cloud.refreshTokens.add(refresh);
      return send(response, 200, { access_token: access, refresh_token: refresh, expires_in: 3600, token_type: 'Bearer' });
    }
    return send(response, 404, 'not here');
  }

  function googleFiles(q) {
    const name = /name='([^']*)'/.exec(q)?.[1];
    const type = /mimeType='([^']*)'/.exec(q)?.[1];
    return cloud.drive.filter((file) => file.name === name && (!type || file.mimeType === type));
  }

  async function api(request, response, url) {
    if (!cloud.accessTokens.has((request.headers.authorization || '').replace(/^Bearer /, ''))) {
      return send(response, 401, { error: 'unauthenticated' });
    }
    const path = decodeURIComponent(url.pathname);
    const body = await readBody(request);
    const fileId = /^\/(?:upload\/)?drive\/v3\/files\/([^/]+)$/.exec(path)?.[1];
    const file = fileId && cloud.drive.find((f) => f.id === fileId);
    const describe = (f) => ({ id: f.id, name: f.name, modifiedTime: f.modifiedTime, parents: f.parents });

    if (request.method === 'GET' && path === '/drive/v3/files') {
      return send(response, 200, { files: googleFiles(url.searchParams.get('q')).map(describe) });
    }
    if (request.method === 'POST' && path === '/drive/v3/files') {
      const meta = JSON.parse(body);
      const folder = { id: `folder-${++serial}`, ...meta, parents: [], modifiedTime: stamp() };
      cloud.drive.push(folder);
      return send(response, 200, { id: folder.id });
    }
    if (request.method === 'POST' && path === '/upload/drive/v3/files') {
      const boundary = /boundary=(\S+)/.exec(request.headers['content-type'] || '')?.[1];
      const parts = body.split(`--${boundary}`).slice(1, -1).map((part) => part.slice(part.indexOf('\r\n\r\n') + 4, -2));
      const meta = JSON.parse(parts[0]);
      const created = { id: `file-${++serial}`, ...meta, content: parts[1], modifiedTime: stamp() };
      cloud.drive.push(created);
      cloud.uploads.push({ kind: 'create', content: parts[1] });
      return send(response, 200, { id: created.id, modifiedTime: created.modifiedTime });
    }
    if (file && request.method === 'PATCH' && path.startsWith('/upload/')) {
      file.content = body;
      file.modifiedTime = stamp();
      cloud.uploads.push({ kind: 'update', content: body });
      return send(response, 200, { id: file.id, modifiedTime: file.modifiedTime });
    }
    if (file && request.method === 'PATCH') {
      const removed = (url.searchParams.get('removeParents') || '').split(',');
      file.parents = [...file.parents.filter((p) => !removed.includes(p)), url.searchParams.get('addParents')];
      return send(response, 200, { id: file.id, parents: file.parents });
    }
    if (file && request.method === 'GET' && url.searchParams.get('alt') === 'media') return send(response, 200, file.content);

    const oneDrivePath = '/v1.0/me/drive/root:/Tavro/library.tavro';
    const item = cloud.oneDrive;
    if (request.method === 'GET' && path === oneDrivePath) {
      return item ? send(response, 200, { id: item.id, lastModifiedDateTime: item.lastModifiedDateTime }) : send(response, 404, { error: 'itemNotFound' });
    }
    if (request.method === 'PUT' && path === `${oneDrivePath}:/content`) {
      cloud.oneDrive = { id: item?.id || `item-${++serial}`, content: body, lastModifiedDateTime: stamp() };
      cloud.uploads.push({ kind: 'put', content: body });
      return send(response, item ? 200 : 201, { id: cloud.oneDrive.id, lastModifiedDateTime: cloud.oneDrive.lastModifiedDateTime });
    }
    if (item && request.method === 'GET' && path === `/v1.0/me/drive/items/${item.id}/content`) {
      return send(response, 302, '', { Location: `${cloud.downloadBase}/download/${item.id}?sig=pre-authenticated` });
    }
    return send(response, 404, { error: 'notFound' });
  }

  function download(request, response) {
    cloud.downloads.push({ authorization: request.headers.authorization || '' });
    return cloud.oneDrive ? send(response, 200, cloud.oneDrive.content) : send(response, 404, '');
  }

  const handle = (serve) => (request, response) => {
    const url = new URL(request.url, 'http://fake');
    Promise.resolve(serve(request, response, url)).catch((error) => send(response, 500, String(error)));
  };
  const servers = [createServer(handle(oauth)), createServer(handle(api)), createServer(handle(download))];
  const [oauthBase, apiBase, downloadBase] = await Promise.all([
    listen(servers[0], '127.0.0.1'),
    listen(servers[1], '127.0.0.2'),
    listen(servers[2], '127.0.0.3'),
  ]);
  cloud.downloadBase = downloadBase;

  // The environment that points the program at these servers.
  cloud.env = {
    TAVRO_TEST_ALLOW_LOOPBACK_HTTP: '1',
    TAVRO_TEST_SERVICE_URLS: JSON.stringify({
      'google-accounts': oauthBase,
      'google-oauth2': oauthBase,
      'google-apis': apiBase,
      'microsoft-login': oauthBase,
      'microsoft-graph': apiBase,
      // Where the fake OneDrive redirects a download: named so that the host reaches it.
      'onedrive-download': downloadBase,
    }),
  };
  cloud.googleFile = () => cloud.drive.find((f) => f.name === 'library.tavro');
  cloud.close = () => Promise.all(servers.map((server) => new Promise((r) => server.close(r))));
  return cloud;
}

// Makes curl the profile's browser for http and https: it follows the consent page's redirect to the
// program's loopback listener, as a browser would after the user agreed.
export function installFakeBrowser(profile) {
  const applications = join(profile.data, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'tavro-fake-browser.desktop'),
    '[Desktop Entry]\nType=Application\nName=Fake browser\nExec=/usr/bin/curl -s -L --max-time 30 -o /dev/null %u\n' +
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n',
  );
  writeFileSync(
    join(profile.config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=tavro-fake-browser.desktop\nx-scheme-handler/https=tavro-fake-browser.desktop\n',
  );
}
