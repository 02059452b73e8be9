import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import {
  wordFileKind,
  isZipPackage,
  isCompoundFile,
  docxSignatureProblem,
  LEGACY_DOC_MESSAGE,
  NOT_DOCX_MESSAGE,
} from '../../../app/documents/docx/docx-signature.js';

test('Word files are told apart by their first four bytes', async (t) => {
  const cases = [
    ['a ZIP package', [0x50, 0x4b, 0x03, 0x04, 0x14, 0x00], 'docx', null],
    ['an OLE2 compound file', [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1], 'legacy-doc', LEGACY_DOC_MESSAGE],
    ['exactly the four package bytes', [0x50, 0x4b, 0x03, 0x04], 'docx', null],
    ['fewer than four bytes', [0x50, 0x4b, 0x03], 'invalid', NOT_DOCX_MESSAGE],
    ['no bytes', [], 'invalid', NOT_DOCX_MESSAGE],
    ['an empty ZIP (end header only) is no package', [0x50, 0x4b, 0x05, 0x06], 'invalid', NOT_DOCX_MESSAGE],
    ['a PNG', [0x89, 0x50, 0x4e, 0x47], 'invalid', NOT_DOCX_MESSAGE],
    ['plain text', [...new TextEncoder().encode('Hello')], 'invalid', NOT_DOCX_MESSAGE],
  ];
  for (const [name, bytes, kind, problem] of cases) {
    await t.test(name, () => {
      for (const input of [Uint8Array.from(bytes), Uint8Array.from(bytes).buffer, bytes]) {
        assert.equal(wordFileKind(input), kind);
        assert.equal(docxSignatureProblem(input), problem);
      }
      assert.equal(isZipPackage(bytes), kind === 'docx');
      assert.equal(isCompoundFile(bytes), kind === 'legacy-doc');
    });
  }
  await t.test('the refusal texts', () => {
    assert.equal(LEGACY_DOC_MESSAGE, 'Legacy .doc files are not supported. Please save the document as .docx and try again.');
    assert.equal(NOT_DOCX_MESSAGE, 'Not a valid .docx file.');
  });
  await t.test('absent bytes are no package rather than an error', () => {
    assert.equal(wordFileKind(undefined), 'invalid');
  });
});

const FIXTURES = fileURLToPath(new URL('../../../../../shared/fixtures/', import.meta.url));
const skip = existsSync(FIXTURES) ? false : `sample documents not found at ${FIXTURES}`;
const head = (path) => readFileSync(`${FIXTURES}${path}`).subarray(0, 8);

test('real Word files are recognised by content, not by name', { skip }, async (t) => {
  for (const name of readdirSync(`${FIXTURES}docx`)) {
    await t.test(`docx/${name} is a package`, () => assert.equal(wordFileKind(head(`docx/${name}`)), 'docx'));
  }
  await t.test('a DOCX named .doc is a package', () => {
    assert.equal(wordFileKind(head('malformed/docx-renamed-textract-raw_text.doc')), 'docx');
  });
  await t.test('a real Word 97 file is refused with the legacy notice', () => {
    assert.equal(docxSignatureProblem(head('malformed/textract-raw_text-legacy-word97.doc')), LEGACY_DOC_MESSAGE);
  });
  await t.test('an empty file and a PNG are no DOCX', () => {
    assert.equal(docxSignatureProblem(head('malformed/zero-bytes.pdf')), NOT_DOCX_MESSAGE);
    assert.equal(docxSignatureProblem(head('malformed/png-named-as.pdf')), NOT_DOCX_MESSAGE);
  });
});
