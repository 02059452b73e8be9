// The storage check ("Check library storage"): sorts the records by the state of their book files,
// writes a report to the console, shows a summary, and offers to turn the records that claim a
// book file they do not have into location-only records.

import { notify } from '../shell/notices.js';
import { showConfirm } from '../shell/dialogs.js';
import { libGetAll, libUpdate } from '../library/db.js';
import { failureText, wait } from '../library/page-calls.js';

export const FIX_OFFER_DELAY_MS = 500;
const MIB = 1048576;

/**
 * "stored", "corrupt" or "locate". A record that claims a book file the host no longer has
 * (`fileMissing`, e.g. removed by hand) is as broken as one that never had it: opening it would
 * only fail, so the check reports it and offers the same repair.
 */
export function storageClass(record, fileMissing = false) {
  if (record.needsReopen) return 'locate';
  return record._nativeFs && !fileMissing ? 'stored' : 'corrupt';
}

// Whether the host still has the book file of a whole-file record; an unanswered question
// counts as "yes", so the check never reports a file missing that it could not look for.
async function nativeBookFileExists(record) {
  const bridge = globalThis.TavroNative;
  if (typeof bridge?.invoke !== 'function') return true;
  try {
    return (await bridge.invoke('book_exists', { id: record.id })) !== false;
  } catch {
    return true;
  }
}

/** The ids of whole-file records whose book file is gone, asked one after the other. */
export async function findMissingFiles(records, exists = nativeBookFileExists) {
  const missing = new Set();
  for (const record of records) {
    if (!record.needsReopen && record._nativeFs && !(await exists(record))) missing.add(record.id);
  }
  return missing;
}

function reportTitle(record) {
  return Array.from(String(record.title || record.name || 'Unknown')).slice(0, 30).join('');
}

export function reportLine(record, fileMissing = false) {
  const title = reportTitle(record);
  switch (storageClass(record, fileMissing)) {
    case 'stored':
      return `✅ STORED  ${title} (${((Number(record.size) || 0) / MIB).toFixed(1)}MB)`;
    case 'corrupt':
      return `⚠️ CORRUPT  ${title} — marked stored but data missing`;
    default:
      return `📂 LOCATE  ${title} — needs file selection`;
  }
}

/** {lines, counts, summary} of the records, in the order given; `missing` holds ids without file. */
export function diagnose(records, missing = new Set()) {
  const counts = { stored: 0, corrupt: 0, locate: 0 };
  const lines = records.map((record) => {
    counts[storageClass(record, missing.has(record.id))] += 1;
    return reportLine(record, missing.has(record.id));
  });
  let summary = `Library: ${records.length} books — ${counts.stored} stored in browser, ${counts.locate} location-only`;
  if (counts.corrupt > 0) summary += `, ${counts.corrupt} corrupt`;
  return { lines, counts, summary };
}

export function fixQuestion(count) {
  return `${count} book(s) are marked as "stored" but have no data. Reset them to location-mode?`;
}

/**
 * Runs the check. Resolves once the report is shown and, when records are broken, once the
 * question has been asked (the repair itself runs from the dialog's button).
 */
export async function diagLibrary(deps = {}) {
  const d = {
    readAll: libGetAll,
    fileExists: nativeBookFileExists,
    update: libUpdate,
    notify,
    confirm: showConfirm,
    delay: wait,
    refresh: async () => {},
    log: (...args) => console.log(...args),
    ...deps,
  };
  let records;
  try {
    records = await d.readAll();
  } catch (err) {
    d.notify(`Cannot read library: ${failureText(err)}`);
    return;
  }
  if (records.length === 0) {
    d.notify('Library is empty — no books saved yet');
    return;
  }
  const missing = await findMissingFiles(records, d.fileExists);
  const { lines, counts, summary } = diagnose(records, missing);
  d.log(['=== TAVRO LIBRARY DIAGNOSTIC ===', ...lines, summary].join('\n'));
  d.notify(summary);
  if (counts.corrupt === 0) return;
  await d.delay(FIX_OFFER_DELAY_MS);
  const broken = records.filter((record) => storageClass(record, missing.has(record.id)) === 'corrupt');
  d.confirm(
    fixQuestion(counts.corrupt),
    async () => {
      try {
        for (const record of broken) {
          // Read again inside the update: only the flags change, whatever else moved meanwhile. A
          // record without its file no longer claims one.
          const gone = missing.has(record.id);
          await d.update(record.id, (current) =>
            current && storageClass(current, gone) === 'corrupt' ? { ...current, needsReopen: true, _nativeFs: gone ? false : current._nativeFs } : null,
          );
        }
      } catch (err) {
        console.warn('storage repair stopped:', err);
        return;
      }
      try {
        await d.refresh();
      } catch {
        // a failed render does not undo the repair
      }
      d.notify('Fixed — books reset to location mode');
    },
    { confirmLabel: 'Fix now', cancelLabel: 'Cancel' },
  );
}
