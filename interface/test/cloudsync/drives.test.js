import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createGoogleDrive, multipartBody } from '../../cloudsync/google-drive.js';
import { createOneDrive } from '../../cloudsync/onedrive.js';

// A fetch that answers from a list of [method, path-prefix, status, body] routes and records calls.
function fakeFetch(routes) {
  const calls = [];
  const fetch = async (url, init = {}) => {
    const method = init.method || 'GET';
    const { pathname, search } = new URL(url);
    calls.push({ method, path: pathname, search: decodeURIComponent(search), headers: init.headers, body: init.body });
    const route = routes.find(([m, prefix]) => m === method && `${pathname}${search}`.startsWith(prefix));
    if (!route) throw new Error(`no route for ${method} ${pathname}`);
    const [, , status, body] = route;
    return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  };
  return { fetch, calls };
}

const base = () => 'https://drive.test';

test('the Drive multipart body', () => {
  const body = multipartBody('tavroXYZ', { name: 'library.tavro', mimeType: 'application/json', parents: ['F'] }, '{\n  "_tavro": true\n}');
  assert.equal(
    body,
    '--tavroXYZ\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n' +
      '{"name":"library.tavro","mimeType":"application/json","parents":["F"]}\r\n' +
      '--tavroXYZ\r\nContent-Type: application/json\r\n\r\n{\n  "_tavro": true\n}\r\n--tavroXYZ--',
  );
});

test('Drive create finds or makes the folder once and uploads into it', async () => {
  const { fetch, calls } = fakeFetch([
    ['GET', '/drive/v3/files?q=', 200, { files: [] }],
    ['POST', '/drive/v3/files?fields=id', 200, { id: 'FOLDER' }],
    ['POST', '/upload/drive/v3/files?uploadType=multipart', 200, { id: 'FILE', modifiedTime: 'T1' }],
  ]);
  const drive = createGoogleDrive({ fetch, base });
  assert.deepEqual(await drive.create('tok', '{}'), { id: 'FILE', modifiedTime: 'T1' });
  await drive.create('tok', '{}');
  assert.deepEqual(calls.map((c) => c.method + ' ' + c.path), [
    'GET /drive/v3/files',
    'POST /drive/v3/files',
    'POST /upload/drive/v3/files',
    'POST /upload/drive/v3/files',
  ]);
  assert.equal(calls[0].search, "?q=name='Tavro' and mimeType='application/vnd.google-apps.folder' and trashed=false&spaces=drive&fields=files(id)");
  assert.equal(calls[1].body, '{"name":"Tavro","mimeType":"application/vnd.google-apps.folder"}');
  const upload = calls[2];
  assert.equal(upload.headers.Authorization, 'Bearer tok');
  const boundary = /^multipart\/related; boundary=(tavro[A-Za-z0-9_-]{11})$/.exec(upload.headers['Content-Type'])[1];
  assert.ok(upload.body.startsWith(`--${boundary}\r\n`) && upload.body.endsWith(`--${boundary}--`));
  assert.ok(upload.body.includes('"parents":["FOLDER"]'));

  drive.forgetFolder();
  await drive.create('tok', '{}');
  assert.equal(calls.filter((c) => c.method === 'POST' && c.path === '/drive/v3/files').length, 2, 'looked up again');
});

test('Drive relocate moves a file into the folder only when it is elsewhere; errors carry the status', async () => {
  const { fetch, calls } = fakeFetch([
    ['GET', '/drive/v3/files?q=', 200, { files: [{ id: 'FOLDER' }] }],
    ['PATCH', '/drive/v3/files/FILE', 403, 'no'],
  ]);
  const drive = createGoogleDrive({ fetch, base });
  await drive.relocate('tok', { id: 'FILE', parents: ['FOLDER'] });
  assert.equal(calls.length, 1);
  await drive.relocate('tok', { id: 'FILE', parents: ['A', 'B'] });
  assert.equal(calls[1].search, '?addParents=FOLDER&removeParents=A,B&fields=id,parents');

  const refusing = createGoogleDrive({
    fetch: fakeFetch([
      ['GET', '/drive/v3/files', 500, 'x'],
      ['POST', '/upload', 403, '{"error":"quota"}'],
      ['PATCH', '/upload', 404, ''],
    ]).fetch,
    base,
  });
  await assert.rejects(refusing.find('t'), { message: 'Drive list failed: 500' });
  await assert.rejects(refusing.download('t', 'id'), { message: 'Drive download failed: 500' });
  await assert.rejects(refusing.update('t', 'id', '{}'), { message: 'Drive update failed: 404' });
});

test('OneDrive: 404 means no file; the upload is one PUT by path', async () => {
  const { fetch, calls } = fakeFetch([
    ['GET', '/v1.0/me/drive/root:/Tavro/library.tavro', 404, ''],
    ['PUT', '/v1.0/me/drive/root:/Tavro/library.tavro:/content', 201, { id: 'I', lastModifiedDateTime: 'T' }],
    ['GET', '/v1.0/me/drive/items/I/content', 200, 'body'],
  ]);
  const drive = createOneDrive({ fetch, base });
  assert.equal(await drive.find('t'), null);
  assert.deepEqual(await drive.update('t', 'ignored', '{}'), { id: 'I', modifiedTime: 'T' });
  assert.equal(await drive.download('t', 'I'), 'body');
  assert.equal(calls[1].headers['Content-Type'], 'application/json');
  const failing = createOneDrive({ fetch: fakeFetch([['PUT', '/', 507, 'full'], ['GET', '/', 401, '']]).fetch, base });
  await assert.rejects(failing.create('t', '{}'), { message: 'OneDrive upload failed: 507 full' });
  await assert.rejects(failing.find('t'), { message: 'OneDrive lookup failed: 401' });
});
