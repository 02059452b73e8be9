// The application's start-up: wait for the settings preload, restore the settings, then run the
// start-up steps of the other subsystems 300 ms later and offer the first-run tip at 1,500 ms.

import { waitForSettings } from './settings-wait.js';
import { loadPersisted } from './persisted.js';
import { syncTypographyControls } from './appearance.js';
import { showFirstRunTip } from './tip.js';
import { scaledMs } from './time-scale.js';

export const STARTUP_STEPS_DELAY_MS = 300;
export const FIRST_RUN_TIP_DELAY_MS = 1500;

/**
 * The start-up steps in the order they run. Each subsystem registers its step under its name from
 * its init function; a step not registered (its subsystem not built yet) is left out.
 */
export const STARTUP_STEP_ORDER = Object.freeze([
  'updateLibraryCount',
  'updateStorageUI',
  'initHlLabels',
  'initCoverMode',
  'initStripSetting',
  'initHlStyle',
  'updateReadlistCount',
  'showResumptionCard',
  'maybeShowSampleOffer',
  'loadTabsFromStorage',
  'checkStorageHealth',
]);

const registeredSteps = new Map();
const settingsRestorers = [];

let markSettingsRestored;
/** Resolves once the stored settings and annotations have been read into the page. */
export const settingsRestored = new Promise((resolve) => (markSettingsRestored = resolve));
let markStartupStepsDone;
/** Resolves once the start-up steps have run: work that may wait for start-up waits for this. */
export const startupStepsDone = new Promise((resolve) => (markStartupStepsDone = resolve));

/** The steps of the order that no subsystem has registered: after start-up, none. */
export function missingStartupSteps() {
  return STARTUP_STEP_ORDER.filter((name) => !registeredSteps.has(name));
}

export function registerStartupStep(name, run) {
  if (!STARTUP_STEP_ORDER.includes(name)) throw new Error(`Unknown start-up step "${name}"`);
  if (typeof run !== 'function') throw new TypeError(`Start-up step "${name}" is not a function`);
  registeredSteps.set(name, run);
}

/** The registered steps, in start-up order, as {name, run}. */
export function registeredStartupSteps() {
  return STARTUP_STEP_ORDER.filter((name) => registeredSteps.has(name)).map((name) => ({
    name,
    run: registeredSteps.get(name),
  }));
}

/**
 * For settings that live in other subsystems' own variables (the highlight mark style, say): run
 * right after the shell's own restore, before any start-up step.
 */
export function onSettingsRestored(restore) {
  if (typeof restore !== 'function') throw new TypeError('settings restorer is not a function');
  settingsRestorers.push(restore);
}

function reportStepFailure(name, err) {
  console.error(`start-up step ${name} failed:`, err);
}

/**
 * Starts every step in turn; only the last one is awaited. A step that throws or rejects is
 * reported to the console and never keeps the later ones from running.
 */
export async function runStartupSteps(steps, report = reportStepFailure) {
  let last = Promise.resolve();
  for (const { name, run } of steps) {
    let outcome;
    try {
      outcome = Promise.resolve(run());
    } catch (err) {
      report(name, err);
      outcome = Promise.resolve();
    }
    last = outcome.catch((err) => report(name, err));
  }
  await last;
}

/** The shell's restore plus every registered restorer, each in its own guard. */
export function restoreSettings() {
  const parts = [() => loadPersisted(), ...settingsRestorers, () => syncTypographyControls()];
  for (const part of parts) {
    try {
      part();
    } catch (err) {
      console.error('settings restore failed:', err);
    }
  }
}

/**
 * Runs the start-up sequence once. Every collaborator can be replaced (tests inject fakes); the
 * start-up steps are collected when they run, so a subsystem initialised later still takes part.
 */
export async function startApplication({
  wait = waitForSettings,
  restore = restoreSettings,
  steps = registeredStartupSteps,
  showTip = showFirstRunTip,
  schedule = (fn, ms) => setTimeout(fn, scaledMs(ms)),
} = {}) {
  await wait();
  restore();
  markSettingsRestored();
  // The mark lets a benchmark read when start-up finished.
  schedule(() => runStartupSteps(steps()).then(() => {
        globalThis.performance?.mark?.('tavro-startup-steps-done');
        markStartupStepsDone();
      }), STARTUP_STEPS_DELAY_MS);
  schedule(() => showTip(), FIRST_RUN_TIP_DELAY_MS);
}
