// Copies the serif font that PDFs embed for text outside WinAnsi from the system's font package
// (fonts-dejavu-core, installed by the set-up) into the built interface, under fonts/. The page
// fetches it only when a document needs it. TAVRO_FONT_DIR names another folder holding the files.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

export const SYSTEM_FONT_DIR = '/usr/share/fonts/truetype/dejavu';
export const BUNDLED_FONTS = Object.freeze(['DejaVuSerif.ttf', 'DejaVuSerif-Bold.ttf']);

export function bundledFonts({ dir = process.env.TAVRO_FONT_DIR || SYSTEM_FONT_DIR } = {}) {
  return {
    name: 'tavro-bundled-fonts',
    generateBundle() {
      for (const name of BUNDLED_FONTS) {
        const path = join(dir, name);
        if (!existsSync(path)) {
          this.error(`${path} is missing: install fonts-dejavu-core (scripts/apt-packages.txt) or set TAVRO_FONT_DIR`);
        }
        this.emitFile({ type: 'asset', fileName: `fonts/${name}`, source: readFileSync(path) });
      }
    },
  };
}
