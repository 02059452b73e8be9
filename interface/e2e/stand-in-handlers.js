// Stand-in desktop programs for a test profile: each is made the profile's handler of the types it
// names (link schemes, folders, files) and writes down every address or file it is handed, one a
// line, so that what the program hands the desktop leaves the machine alone and can be read back.
import { chmodSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

// `handlers` maps a stand-in's name to the types it takes, e.g. { mail: ['x-scheme-handler/mailto'] };
// returns, by the same names, the file each stand-in writes to.
export function installStandInHandlers(profile, handlers) {
  const applications = join(profile.data, 'applications');
  mkdirSync(applications, { recursive: true });
  const received = {};
  const defaults = [];
  for (const [name, types] of Object.entries(handlers)) {
    received[name] = join(profile.home, `opened-by-${name}.txt`);
    const script = join(profile.home, `fake-${name}.sh`);
    writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${received[name]}"\n`);
    chmodSync(script, 0o755);
    const entry = `tavro-fake-${name}.desktop`;
    writeFileSync(
      join(applications, entry),
      `[Desktop Entry]\nType=Application\nName=Fake ${name}\nExec=${script} %u\nMimeType=${types.join(';')};\nNoDisplay=true\n`,
    );
    for (const type of types) defaults.push(`${type}=${entry}\n`);
  }
  writeFileSync(join(profile.config, 'mimeapps.list'), `[Default Applications]\n${defaults.join('')}`);
  return received;
}
