// Small disks of a test's own (tmpfs mounts, which need root), and filling them up: a real full
// store for the program's writes, in a profile no other test shares.
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, writeSync, ftruncateSync, fstatSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startReader } from './harness.js';

/** Mounts a tmpfs of `size` on the folder `dir`; resolves to its unmount, or null where none can be mounted. */
export function mountTmpfs(dir, size) {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${size},mode=0700`, 'tmpfs', dir], { stdio: 'ignore' });
  } catch {
    return null;
  }
  return () => {
    try {
      execFileSync('umount', [dir], { stdio: 'ignore' });
    } catch {
      execFileSync('umount', ['-l', dir], { stdio: 'ignore' });
    }
  };
}

/**
 * A profile on its own small tmpfs, so that filling it fills only this test's disk; with
 * `configSize`, the configuration folder (where the library database lies) is a disk of its own
 * of that size. Null where no tmpfs can be mounted.
 */
export function tmpfsProfile(size = '96m', { configSize = null } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tavro-full-disk-'));
  const unmountHome = mountTmpfs(home, size);
  if (!unmountHome) {
    rmSync(home, { recursive: true, force: true });
    return null;
  }
  const profile = { home, data: join(home, 'data'), config: join(home, 'config'), cache: join(home, 'cache') };
  for (const dir of [profile.data, profile.config, profile.cache]) mkdirSync(dir, { recursive: true });
  const unmountConfig = configSize ? mountTmpfs(profile.config, configSize) : null;
  profile.appData = join(profile.data, 'com.morvadelin.tavro-reader');
  profile.appConfig = join(profile.config, 'com.morvadelin.tavro-reader');
  profile.remove = () => {
    unmountConfig?.();
    unmountHome();
    rmSync(home, { recursive: true, force: true });
  };
  return profile;
}

/**
 * Writes a filler file into `dir` until its disk refuses another byte. Returns the function that
 * removes it again, whose `leave(bytes)` instead shortens it so that about that much is free.
 */
export function fillDisk(dir) {
  const filler = join(dir, 'filler');
  const fd = openSync(filler, 'w');
  try {
    for (let size = 1024 * 1024; size >= 1; ) {
      try {
        writeSync(fd, Buffer.alloc(size, 120));
      } catch (err) {
        if (err.code !== 'ENOSPC') throw err;
        size = Math.floor(size / 2);
      }
    }
  } finally {
    closeSync(fd);
  }
  const free = () => rmSync(filler, { force: true });
  free.leave = (bytes) => {
    const handle = openSync(filler, 'r+');
    try {
      ftruncateSync(handle, Math.max(0, fstatSync(handle).size - bytes));
    } finally {
      closeSync(handle);
    }
  };
  return free;
}

/**
 * A reader started on a small-disk profile (`tmpfsProfile(size, options)`) and ended with the test:
 * { profile, run, driver, restart() } where `restart` ends the program and starts it again in the
 * same profile, resolving to the new driver. Null, the test skipped, where no tmpfs can be mounted.
 */
export async function readerOnTmpfs(t, size, options) {
  const profile = tmpfsProfile(size, options);
  if (!profile) {
    t.skip('a tmpfs cannot be mounted here (needs root)');
    return null;
  }
  let run = await startReader({ profile });
  t.after(async () => {
    await run.quit();
    profile.remove();
  });
  return {
    profile,
    get run() {
      return run;
    },
    get driver() {
      return run.driver;
    },
    async restart() {
      await run.quit();
      run = await startReader({ profile });
      return run.driver;
    },
  };
}
