// Recognises a Word file by its first bytes rather than its name: a DOCX is a ZIP package, the
// older Word format is an OLE2 compound file. A ".doc" that is really a DOCX therefore opens,
// and a real old Word file is refused with a message that says what to do.

const ZIP_SIGNATURE = Object.freeze([0x50, 0x4b, 0x03, 0x04]);
const COMPOUND_FILE_SIGNATURE = Object.freeze([0xd0, 0xcf, 0x11, 0xe0]);

export const LEGACY_DOC_MESSAGE =
  'Legacy .doc files are not supported. Please save the document as .docx and try again.';
export const NOT_DOCX_MESSAGE = 'Not a valid .docx file.';

function byteView(input) {
  if (input instanceof Uint8Array) return input;
  if (input instanceof ArrayBuffer) return new Uint8Array(input);
  if (ArrayBuffer.isView(input)) return new Uint8Array(input.buffer, input.byteOffset, input.byteLength);
  if (Array.isArray(input)) return Uint8Array.from(input.slice(0, 4));
  return new Uint8Array(0);
}

function startsWith(bytes, signature) {
  // A file shorter than the signature cannot carry it.
  return bytes.length >= signature.length && signature.every((b, i) => bytes[i] === b);
}

/** True when the bytes begin like a ZIP package (what every DOCX is). */
export function isZipPackage(input) {
  return startsWith(byteView(input), ZIP_SIGNATURE);
}

/** True when the bytes begin like an OLE2 compound file (the pre-2007 Word format). */
export function isCompoundFile(input) {
  return startsWith(byteView(input), COMPOUND_FILE_SIGNATURE);
}

/** 'docx' for a ZIP package, 'legacy-doc' for an OLE2 compound file, otherwise 'invalid'. */
export function wordFileKind(input) {
  const bytes = byteView(input);
  if (startsWith(bytes, ZIP_SIGNATURE)) return 'docx';
  if (startsWith(bytes, COMPOUND_FILE_SIGNATURE)) return 'legacy-doc';
  return 'invalid';
}

/** The refusal notice for bytes that cannot be read as DOCX, or null when they can. */
export function docxSignatureProblem(input) {
  switch (wordFileKind(input)) {
    case 'docx':
      return null;
    case 'legacy-doc':
      return LEGACY_DOC_MESSAGE;
    default:
      return NOT_DOCX_MESSAGE;
  }
}
