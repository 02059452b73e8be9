// A stand-in desktop PDF viewer that records what it is handed, for the tests of printing.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Registers a stand-in PDF viewer for the profile (a .desktop file named in its mimeapps.list). Each
 * launch copies the file it is handed into `received`, named by the viewer's start time in
 * nanoseconds since the epoch and the file's own name; the copy is written under a temporary name
 * first, so a half-written copy is never read. `temp` is a private temporary directory for the
 * program (its TMPDIR), where the print copies land.
 */
export function installStandInViewer(profile) {
  const received = join(profile.home, 'received');
  mkdirSync(received, { recursive: true });
  const script = join(profile.home, 'fake-viewer.sh');
  writeFileSync(script, `#!/bin/sh\nout="${received}/$(date +%s%N)-$(basename "$1")"\ncp "$1" "$out.part" && mv "$out.part" "$out"\n`);
  chmodSync(script, 0o755);
  const applications = join(profile.data, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'tavro-fake-viewer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake PDF viewer\nExec=${script} %f\nMimeType=application/pdf;\nNoDisplay=true\n`,
  );
  writeFileSync(join(profile.config, 'mimeapps.list'), '[Default Applications]\napplication/pdf=tavro-fake-viewer.desktop\n');
  const temp = join(profile.home, 'tmp');
  mkdirSync(temp, { recursive: true });
  return { received, temp };
}

/** The viewer's start time, in ms since the epoch, from the name of a copy it received. */
export function viewerStartedAt(copyName) {
  const match = /^(\d+)-/.exec(copyName);
  return match ? Number(BigInt(match[1]) / 1000n) / 1000 : null;
}
