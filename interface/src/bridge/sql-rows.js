// The host answers a blob column as {"$blob": "<base64>"}: far smaller and quicker than an array of
// numbers. Rows reach their callers with such values turned back into bytes.

function isBlob(value) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return false;
  const keys = Object.keys(value);
  return keys.length === 1 && keys[0] === '$blob' && typeof value.$blob === 'string';
}

function bytesOf(base64) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function decodeSqlRows(rows) {
  if (!Array.isArray(rows)) return rows;
  for (const row of rows) {
    if (!row || typeof row !== 'object') continue;
    for (const column of Object.keys(row)) {
      if (isBlob(row[column])) row[column] = bytesOf(row[column].$blob);
    }
  }
  return rows;
}
