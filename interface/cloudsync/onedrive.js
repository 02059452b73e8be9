// The OneDrive adapter on Microsoft Graph v1.0: the file is addressed by its path, and one upload
// creates the folder and the file or replaces the content.
export const FILE_PATH = '/me/drive/root:/Tavro/library.tavro';

export function createOneDrive({ fetch, base }) {
  const root = () => `${base()}/v1.0`;
  const bearer = (token, extra = {}) => ({ Authorization: `Bearer ${token}`, ...extra });
  const writeResult = (item) => ({ id: item.id, modifiedTime: item.lastModifiedDateTime });

  async function find(token) {
    const answer = await fetch(`${root()}${FILE_PATH}`, { headers: bearer(token) });
    if (answer.status === 404) return null;
    if (!answer.ok) throw new Error(`OneDrive lookup failed: ${answer.status}`);
    return writeResult(await answer.json());
  }

  // Graph answers with a redirect to a pre-authenticated address elsewhere; the host follows it and
  // does not carry the bearer token there.
  async function download(token, id) {
    const answer = await fetch(`${root()}/me/drive/items/${encodeURIComponent(id)}/content`, {
      headers: bearer(token),
    });
    if (!answer.ok) throw new Error(`OneDrive download failed: ${answer.status}`);
    return answer.text();
  }

  async function put(token, content) {
    const answer = await fetch(`${root()}${FILE_PATH}:/content`, {
      method: 'PUT',
      headers: bearer(token, { 'Content-Type': 'application/json' }),
      body: content,
    });
    if (!answer.ok) throw new Error(`OneDrive upload failed: ${answer.status} ${await answer.text()}`);
    return writeResult(await answer.json());
  }

  return { find, download, create: put, update: (token, _id, content) => put(token, content) };
}
