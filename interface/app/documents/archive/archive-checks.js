// The checks that run on EPUB and Word files before the open book is closed: the archive must be
// whole, unencrypted and within the unpacking bounds; a Word file must be a DOCX package.

import { archiveProblem } from './zip-directory.js';
import { docxSignatureProblem } from '../docx/docx-signature.js';

/** A check for a ZIP-based kind whose refusals start with `prefix` ("EPUB error"). */
export function archiveCheck(prefix, kind = prefix.split(' ')[0]) {
  return (bytes) => {
    if (!bytes || bytes.byteLength === 0) return null;
    const problem = archiveProblem(bytes, { kind });
    return problem ? `${prefix}: ${problem}` : null;
  };
}

const docxArchiveCheck = archiveCheck('DOCX error');

/** A legacy Word file or anything else that is not a DOCX package, then the archive itself. */
export function docxCheck(bytes) {
  if (!bytes || bytes.byteLength === 0) return null;
  return docxSignatureProblem(bytes) ?? docxArchiveCheck(bytes);
}
