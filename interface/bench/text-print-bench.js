// Times the text print PDF of each sample novel (typeset on the page's script thread, which it holds
// meanwhile) and the byte array that crosses to the host, with the PDF's size and its font route.
//
//   node bench/text-print-bench.js
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { join } from 'node:path';
import { jsPDF } from 'jspdf';
import { _buildTextPdfBytes } from '../app/reading-record/text-pdf.js';
import { allFitWinAnsi } from '../app/reading-record/pdf-fonts.js';
import { SYSTEM_FONT_DIR } from '../build-tools/bundled-fonts.js';

const FIXTURES = process.env.TAVRO_FIXTURES
  ? join(process.env.TAVRO_FIXTURES, 'txt')
  : fileURLToPath(new URL('../../../shared/fixtures/txt/', import.meta.url));
const fontDir = process.env.TAVRO_FONT_DIR || SYSTEM_FONT_DIR;
const loadFonts = async () => ({
  normal: readFileSync(join(fontDir, 'DejaVuSerif.ttf')).toString('binary'),
  bold: readFileSync(join(fontDir, 'DejaVuSerif-Bold.ttf')).toString('binary'),
});

if (!existsSync(FIXTURES)) {
  console.log(`sample texts not found at ${FIXTURES}`);
  process.exit(0);
}
for (const name of readdirSync(FIXTURES).filter((file) => file.endsWith('.txt')).sort()) {
  const text = readFileSync(join(FIXTURES, name), 'utf8');
  const started = performance.now();
  const bytes = await _buildTextPdfBytes(name, text, { jsPDF, loadFonts });
  const typeset = performance.now() - started;
  const json = JSON.stringify({ name, bytes: Array.from(bytes) });
  const crossing = performance.now() - started - typeset;
  const route = allFitWinAnsi([text]) ? 'built-in Times' : 'embedded serif';
  console.log(
    `${name}: ${(text.length / 1e6).toFixed(2)} M chars, ${route}: typeset ${typeset.toFixed(0)} ms, ` +
      `PDF ${(bytes.length / 1e6).toFixed(2)} MB, argument ${(json.length / 1e6).toFixed(1)} MB built in ${crossing.toFixed(0)} ms`,
  );
}
