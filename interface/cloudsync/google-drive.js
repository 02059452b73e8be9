// The Google Drive v3 adapter: the synced file "library.tavro" in the folder "Tavro" of the drive.
import { randString } from './pkce.js';

export const FILE_NAME = 'library.tavro';
export const FOLDER_NAME = 'Tavro';
const FOLDER_TYPE = 'application/vnd.google-apps.folder';

export function multipartBody(boundary, metadata, content) {
  return [
    `--${boundary}`,
    'Content-Type: application/json; charset=UTF-8',
    '',
    JSON.stringify(metadata),
    `--${boundary}`,
    'Content-Type: application/json',
    '',
    content,
    `--${boundary}--`,
  ].join('\r\n');
}

// A name inside a Drive query is quoted with single quotes, a quote or backslash in it escaped.
function quoted(name) {
  return `'${name.replace(/\\/g, '\\\\').replace(/'/g, "\\'")}'`;
}

function query(params) {
  return Object.entries(params)
    .filter(([, value]) => value !== undefined)
    .map(([name, value]) => `${name}=${encodeURIComponent(value)}`)
    .join('&');
}

export function createGoogleDrive({ fetch, base, random = globalThis.crypto }) {
  let folderId = '';
  const api = () => `${base()}/drive/v3/files`;
  const upload = () => `${base()}/upload/drive/v3/files`;
  const bearer = (token, extra = {}) => ({ Authorization: `Bearer ${token}`, ...extra });

  async function ensureFolder(token) {
    if (folderId) return folderId;
    const q = `name=${quoted(FOLDER_NAME)} and mimeType='${FOLDER_TYPE}' and trashed=false`;
    const listed = await fetch(`${api()}?${query({ q, spaces: 'drive', fields: 'files(id)' })}`, {
      headers: bearer(token),
    });
    if (!listed.ok) throw new Error(`Drive folder lookup failed: ${listed.status}`);
    const found = await listed.json();
    if (Array.isArray(found.files) && found.files.length) {
      folderId = found.files[0].id;
      return folderId;
    }
    const created = await fetch(`${api()}?${query({ fields: 'id' })}`, {
      method: 'POST',
      headers: bearer(token, { 'Content-Type': 'application/json' }),
      body: JSON.stringify({ name: FOLDER_NAME, mimeType: FOLDER_TYPE }),
    });
    if (!created.ok) throw new Error(`Drive folder create failed: ${created.status}`);
    folderId = (await created.json()).id;
    return folderId;
  }

  async function find(token) {
    const q = `name=${quoted(FILE_NAME)} and trashed=false`;
    const listed = await fetch(
      `${api()}?${query({ q, spaces: 'drive', fields: 'files(id,name,modifiedTime,parents)' })}`,
      { headers: bearer(token) },
    );
    if (!listed.ok) throw new Error(`Drive list failed: ${listed.status}`);
    const found = await listed.json();
    return Array.isArray(found.files) && found.files.length ? found.files[0] : null;
  }

  async function relocate(token, file) {
    const folder = await ensureFolder(token);
    const parents = Array.isArray(file.parents) ? file.parents : [];
    if (parents.includes(folder)) return;
    const params = {
      addParents: folder,
      removeParents: parents.length ? parents.join(',') : undefined,
      fields: 'id,parents',
    };
    // The write that follows works wherever the file is, so a refused move does not stop the push.
    await fetch(`${api()}/${encodeURIComponent(file.id)}?${query(params)}`, {
      method: 'PATCH',
      headers: bearer(token),
    });
  }

  async function download(token, id) {
    const answer = await fetch(`${api()}/${encodeURIComponent(id)}?${query({ alt: 'media' })}`, {
      headers: bearer(token),
    });
    if (!answer.ok) throw new Error(`Drive download failed: ${answer.status}`);
    return answer.text();
  }

  async function create(token, content) {
    const boundary = `tavro${randString(8, random)}`;
    const folder = await ensureFolder(token);
    const metadata = { name: FILE_NAME, mimeType: 'application/json', parents: [folder] };
    const answer = await fetch(`${upload()}?${query({ uploadType: 'multipart', fields: 'id,modifiedTime' })}`, {
      method: 'POST',
      headers: bearer(token, { 'Content-Type': `multipart/related; boundary=${boundary}` }),
      body: multipartBody(boundary, metadata, content),
    });
    if (!answer.ok) throw new Error(`Drive create failed: ${answer.status} ${await answer.text()}`);
    return answer.json();
  }

  async function update(token, id, content) {
    const answer = await fetch(
      `${upload()}/${encodeURIComponent(id)}?${query({ uploadType: 'media', fields: 'id,modifiedTime' })}`,
      { method: 'PATCH', headers: bearer(token, { 'Content-Type': 'application/json' }), body: content },
    );
    if (!answer.ok) throw new Error(`Drive update failed: ${answer.status}`);
    return answer.json();
  }

  // The folder may belong to another account after a new link.
  function forgetFolder() {
    folderId = '';
  }

  return { find, download, create, update, relocate, ensureFolder, forgetFolder };
}
