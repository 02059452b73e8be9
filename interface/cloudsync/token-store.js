// Where a linked account's state lives: its tokens as one secret per provider in the desktop keyring
// (`tokens:<provider>`), its sync metadata as `meta:<provider>` in the store file. Tokens never go to
// a file: without a keyring they are not kept at all. Token members left in the store file by an
// earlier version move into the keyring on first read, and leave the file only once the keyring holds
// them.
export const STORE_FILE = 'tavro-cloud.json';

const tokensName = (key) => `tokens:${key}`;
const metaName = (key) => `meta:${key}`;

function parseRecord(value) {
  let record = value;
  if (typeof record === 'string') {
    try {
      record = JSON.parse(record);
    } catch {
      return undefined;
    }
  }
  return record && typeof record === 'object' && !Array.isArray(record) ? record : undefined;
}

export function createTokenStore({ native }) {
  let opened = null;
  const storeFile = () => (opened ??= native().Store.load(STORE_FILE));
  const secrets = () => native().Secrets;

  async function getTokens(key) {
    const text = await secrets().get(tokensName(key));
    if (text !== null && text !== undefined) return parseRecord(text);
    const file = await storeFile();
    const legacy = await file.get(tokensName(key));
    if (legacy === undefined || legacy === null) return undefined;
    const record = parseRecord(legacy);
    if (!record) return undefined;
    await secrets().set(tokensName(key), JSON.stringify(record));
    await file.delete(tokensName(key));
    await file.save();
    return record;
  }

  async function saveTokens(key, tokens) {
    await secrets().set(tokensName(key), JSON.stringify(tokens));
  }

  // Every part is tried; the first failure is reported afterwards.
  async function clearAll(key) {
    const failures = [];
    const attempt = async (step) => {
      try {
        await step();
      } catch (error) {
        failures.push(error);
      }
    };
    await attempt(() => secrets().delete(tokensName(key)));
    await attempt(async () => {
      const file = await storeFile();
      await file.delete(metaName(key));
      await file.delete(tokensName(key));
      await file.save();
    });
    if (failures.length) throw failures[0];
  }

  async function getMeta(key) {
    return parseRecord(await (await storeFile()).get(metaName(key)));
  }

  async function setMeta(key, partial) {
    const file = await storeFile();
    const meta = { ...(parseRecord(await file.get(metaName(key))) || {}), ...partial };
    await file.set(metaName(key), meta);
    await file.save();
  }

  // Whether the keyring answers at all: linking is refused before the browser opens when it does not.
  async function checkKeyring(key) {
    await secrets().get(tokensName(key));
  }

  return { getTokens, saveTokens, clearAll, getMeta, setMeta, checkKeyring };
}
