// The sample offer: a first-time user whose library is empty finds a "try a sample" link at the foot
// of the drop zone. Once the library has had a book at a start-up, or the sample was opened, the
// offer is gone for good (`tavro_seen_sample`).
import { readSetting, writeSetting } from '../shell/storage.js';
import { libGetRecent } from '../library/db.js';
import { loadFile } from '../documents/load-file.js';
import { SAMPLE_FILE_NAME, SAMPLE_FILE_TYPE, SAMPLE_TEXT } from './sample-text.js';

export const SEEN_SAMPLE_KEY = 'tavro_seen_sample';
export const SAMPLE_FORMATS_TEXT = 'PDF · EPUB · TXT · DOCX';

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/** Opens the built-in sample like any plain-text file outside the library. */
export function loadSampleText({ open = loadFile } = {}) {
  writeSetting(SEEN_SAMPLE_KEY, '1');
  const file = new File([SAMPLE_TEXT], SAMPLE_FILE_NAME, { type: SAMPLE_FILE_TYPE });
  open(file);
}

function fillOffer(container) {
  const line = document.createElement('div');
  line.className = 'drop-sub sample-offer-line';
  const link = document.createElement('button');
  link.type = 'button';
  link.className = 'sample-link';
  link.textContent = 'try a sample';
  link.addEventListener('click', () => loadSampleText());
  line.append(`${SAMPLE_FORMATS_TEXT}\u00a0·\u00a0`, link);
  container.replaceChildren(line);
}

/** Shows the offer on a first start with an empty library; marks it unwanted once books exist. */
export async function maybeShowSampleOffer({ readLibrary = () => libGetRecent(1) } = {}) {
  if (readSetting(SEEN_SAMPLE_KEY)) return;
  let records;
  try {
    records = await readLibrary();
  } catch (err) {
    console.warn('the sample offer could not read the library:', err);
    return;
  }
  if (Array.isArray(records) && records.length > 0) {
    writeSetting(SEEN_SAMPLE_KEY, '1');
    return;
  }
  const container = byId('sample-offer');
  if (container) fillOffer(container);
}
