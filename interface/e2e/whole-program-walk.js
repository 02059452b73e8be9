// The walk through the whole program in the real window, shared by the walk's test files (each takes
// three formats, so that every file ends well within the test runner's limit): a book of every
// format is opened, and for each the controls of the toolbar, the menu and the palette that apply
// to it are used through the page's own markup (each button's inline handler) and the palette's own
// list. The page's console
// is printed by the host (TAVRO_PAGE_CONSOLE=1): the walk ends with no uncaught error, no rejected
// promise left unhandled and no console error, from start-up to the last step. Each book is a test of
// its own, in a program run of its own with a fresh profile: a slow format cannot take the others past
// their limit, and a failure names its format.
//
// Left out on purpose: the controls that open a native file chooser ("Open file", the drop zone's
// format buttons, "Import .tavro"), which would leave a modal desktop window behind; the choosers
// are driven by their own end-to-end tests.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, makeProfile, fixture, fixturesDir, inPage, waitForStartupSteps, waitForStart, waitForSettings } from './harness.js';
import { installStandInHandlers } from './stand-in-handlers.js';

const skip = existsSync(fixturesDir) ? false : `sample documents not found at ${fixturesDir}`;

// One book per format, small where the fixtures allow, with what "shown" means for it.
const TEXT_PAGES = "state.txtPages.length > 0 && !!document.querySelector('#txt-viewer .txt-page')";
const ONE_PAGE = "!!document.querySelector('#txt-viewer .book-frame')";
export const BOOKS = [
  ['pdf', 'pdf/pypdf-pdflatex-outline.pdf', "!!document.querySelector('#canvas-area canvas')"],
  ['epub', 'epub/epubjs-alice-epub3-nav-illustrated.epub', "!!document.querySelector('#epub-container iframe')"],
  ['txt', 'txt/pride-and-prejudice-pg1342.txt', TEXT_PAGES],
  ['docx', 'docx/mammoth-tables.docx', TEXT_PAGES],
  ['mobi', 'mobi/libmobi-sample-cp1252-mobi6-palmdoc.mobi', TEXT_PAGES],
  ['fb2', 'fb2/pandoc-writer-nested-sections-notes.fb2', TEXT_PAGES],
  ['cbz', 'cbz/comicbox-captain-science-001-nested-folder-xml.cbz', 'state.totalPages > 0'],
  ['html', 'html/pride-and-prejudice-pg1342-h.htm', ONE_PAGE],
  ['md', 'md/pandoc-testsuite.md', ONE_PAGE],
];

// Palette commands not run here: they open the native file chooser.
const PALETTE_LEFT_OUT = new Set(['Open file']);

// A stand-in desktop: the profile's handler of https links and of PDF files appends what it was
// given to a file, so share pages and print copies leave the machine alone.
const installStandInDesktop = (profile) => installStandInHandlers(profile, { desktop: ['x-scheme-handler/https', 'application/pdf'] }).desktop;

// Functions the walk runs in the page: waiting, clicking a control by its inline handler, closing
// whatever a control opened, and a marker in the console before every step so that an error in
// the host's console output can be traced to the step that caused it.
const WALK_HELPERS = `
  const settle = () => new Promise((r) => setTimeout(r, 0)).then(() => new Promise((r) => requestAnimationFrame(() => r())));
  const until = async (check, ms = 20000) => {
    const end = Date.now() + ms;
    while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 40)); }
    return false;
  };
  const notice = () => document.getElementById('notif').textContent;
  const mark = (step) => console.info('walk step: ' + step);
  const controlFor = (handler) => [...document.querySelectorAll('[onclick],[oninput],[onchange]')]
    .find((el) => ['onclick', 'oninput', 'onchange'].some((a) => el.getAttribute(a) === handler));
  const use = async (handler, value) => {
    mark(handler);
    const el = controlFor(handler);
    if (!el) throw new Error('no control with the handler ' + handler);
    if (value === undefined) el.click();
    else {
      el.value = String(value);
      el.dispatchEvent(new Event(el.hasAttribute('oninput') ? 'input' : 'change', { bubbles: true }));
    }
    await settle();
    return el;
  };
  const tidy = async () => {
    closePalette(); closeMenu(); closeExport(); closeTavroBackup(); closeTavroHelp(); closeShareModal();
    closeSearch(); closeXSearch(); closeLibrary(); closeConcordance(); closeEntityPage(); closeHlLabelEditor();
    dismissTagPrompt(); dismissSavePrompt(); hideWordTooltip(); hideSelToolbar();
    if (document.getElementById('tts-bar')?.classList.contains('open')) toggleTTSBar();
    if (document.getElementById('type-drawer')?.classList.contains('open')) toggleTypeDrawer();
    if (state.readingMode) toggleReadingMode();
    document.getElementById('subject-manager-modal')?.remove();
    for (const layer of document.querySelectorAll('.dialog-layer')) layer.click();
    if (state._pendingHighlightColor || state._pendingNoteMode) updateAnnotationBtnArmed(null);
    await settle();
  };
  // Selects a few words of the text on screen (in the page, or in the EPUB section's frame) the way
  // a mouse does, so that the highlight and note buttons have a selection to act on.
  const selectSomeText = () => {
    const section = [...document.querySelectorAll('#epub-container iframe')]
      .map((frame) => frame.contentDocument)
      .find((doc) => doc?.body?.textContent.trim());
    const doc = state.fileType === 'epub' ? section : document;
    const root = state.fileType === 'epub' ? section?.body : document.querySelector('#txt-viewer .txt-page, #txt-viewer .book-frame, #canvas-area');
    if (!root) return false;
    const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const words = node.textContent.trim();
      if (words.length < 6 || !node.parentElement.getClientRects().length) continue;
      const at = node.textContent.indexOf(words);
      const range = doc.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + Math.min(16, words.length));
      const selection = doc.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      doc.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
      return true;
    }
    return false;
  };`

let run;
let profile;

// The program for a part of the walk: a fresh profile with the stand-in desktop, its console printed.
async function startWalkProgram() {
  profile = makeProfile();
  installStandInDesktop(profile);
  run = await startProgram({ profile, env: { TAVRO_PAGE_CONSOLE: '1' } });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && TavroNative.preloadSettings && window.loadFile && window.tavroCloudScheduleSync)', 'the page is ready');
  // The walk starts once the start-up steps that follow the settings have run.
  await waitForSettings(run.driver);
  await waitForStartupSteps(run.driver);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  // Each part of the walk is one script in the page; the slowest (a whole palette) takes a while.
  await run.driver.manage().setTimeouts({ script: 240000 });
}

async function stopWalkProgram() {
  if (run) await run.quit().then(() => profile.remove());
  run = null;
}

after(() => stopWalkProgram());

// The errors in the page's console so far, each with the walk step it followed.
function pageErrors() {
  let step = 'start-up';
  const errors = [];
  for (const line of run.output.join('').split('\n')) {
    const marker = line.match(/walk step: (.*)$/);
    if (marker) step = marker[1];
    else if (/CONSOLE (JS )?ERROR/.test(line)) errors.push(`${step} → ${line.trim()}`);
  }
  // Without the markers the host is not printing the console, and the walk would prove nothing.
  assert.notEqual(step, 'start-up', 'the page console reaches the test');
  return errors;
}

async function openBook(format, relative, ready) {
  const bytes = readFileSync(fixture(relative));
  const name = relative.split('/').pop();
  const opened = await inPage(
    run.driver,
    `${WALK_HELPERS}
     const [data, name, ready] = args;
     mark('open ' + name);
     await tidy();
     const opensBefore = performance.getEntriesByName('tavro-save-offer-settled').length;
     loadFile(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name));
     const shown = await until(() => state.fileName === name && eval(ready) && !document.getElementById('loading').classList.contains('active'), 90000);
     // The analysis runs after the first page shows; the analysis commands need its text.
     await until(() => state.nlp || state.fileType === 'cbz', 60000);
     // The save prompt opens, if it does, by the time the open's save offer is settled.
     await until(() => performance.getEntriesByName('tavro-save-offer-settled').length > opensBefore, 60000);
     dismissSavePrompt();
     return { shown, type: state.fileType, pages: state.totalPages, notice: notice() };`,
    Buffer.from(bytes).toString('base64'),
    name,
    ready,
  );
  assert.equal(opened.error, undefined, opened.error);
  assert.ok(opened.shown, `${name} was not shown (${opened.notice})`);
  assert.equal(opened.type, format);
  return opened;
}

// The header, the toolbar, the typography drawer, the annotation buttons and the side panels.
async function useToolbar(format) {
  const result = await inPage(
    run.driver,
    `${WALK_HELPERS}
     const seen = {};
     const pages = state.totalPages;
     // Highlights in every colour on a selection of the page's text (a comic has none: the colour
     // is armed instead), a note and a bookmark; then the notes list filtered by colour. A book may
     // open on a cover without text: turn on until a page shows some.
     for (let turns = 0; turns < 5 && state.fileType !== 'cbz' && !selectSomeText(); turns += 1) {
       nextPage();
       await until(() => selectSomeText(), 5000);
     }
     getSelection().removeAllRanges();
     state.currentSelection = null;
     const before = state.highlights.length;
     for (const colour of ['yellow', 'teal', 'rose', 'blue']) {
       selectSomeText();
       await use("highlight('" + colour + "')");
       seen.said = notice();
       await tidy();
     }
     selectSomeText();
     await use('addNote()');
     await tidy();
     await use('addBookmark()');
     await tidy();
     for (const colour of ['yellow', 'teal', 'rose', 'blue', 'all']) await use("filterNotes('" + colour + "', this)");
     seen.highlights = state.highlights.length - before;
     await use('nextPage()');
     if (pages > 1) await until(() => state.currentPage === 2, 10000);
     seen.turned = state.currentPage;
     await use('prevPage()');
     await until(() => state.currentPage === 1, 10000);
     await use('goToPage(parseInt(this.value, 10))', Math.min(2, pages));
     await until(() => state.currentPage === Math.min(2, pages), 10000);
     seen.typedPage = state.currentPage;
     await use('goToPage(parseInt(this.value, 10))', 1);
     if (state.fileType === 'pdf') {
       const zoom = state.zoom;
       await use('zoomIn()');
       seen.zoomedIn = state.zoom > zoom;
       await use('zoomOut()');
       await use('fitWidth()');
       await use('toggleSpread()');
       seen.spread = state.spreadMode;
       await use('toggleSpread()');
     }
     await use('toggleTypeDrawer()');
     seen.drawer = document.getElementById('type-drawer').classList.contains('open');
     for (const font of ['Georgia', 'IBM Plex Sans', 'monospace', 'Lora']) await use("setFont('" + font + "', this)");
     await use('setFontSize(this.value)', 19);
     await use('setLineHeight(this.value)', 1.9);
     await use('setMaxWidth(this.value)', 720);
     for (const theme of ['sepia', 'dark', 'light']) await use("setTheme('" + theme + "', this)");
     await use('toggleTypeDrawer()');
     await use('toggleSidebar()');
     await use('toggleSidebar()');
     await use('togglePanel()');
     for (const tab of ['themes', 'words', 'entities', 'notes', 'overview']) await use("switchPTab('" + tab + "', this)");
     await use('filterKeywords(this.value)', 'the');
     await use('filterKeywords(this.value)', '');
     await use('refreshAnalysis()');
     await use('togglePanel()');
     await use('toggleSessionsPanel()');
     await use('toggleSessionsPanel()');
     // Highlights in every colour on a selection (or the colour armed where there is none), a
     // note and a bookmark; then the notes list filtered by colour.
     await use('toggleTTSBar()');
     seen.speech = document.getElementById('tts-bar').classList.contains('open') || notice();
     await tidy();
     await use('toggleReadingMode()');
     seen.readingMode = state.readingMode;
     await use('toggleReadingMode()');
     await use('toggleLibrary()');
     seen.library = document.getElementById('library-modal').classList.contains('open');
     await tidy();
     await use('openPalette()');
     seen.palette = document.getElementById('palette').classList.contains('open');
     await use('closePalette()');
     await tidy();
     return seen;`,
  );
  assert.equal(result.error, undefined, `${format}: ${result.error}`);
  assert.equal(result.drawer, true, `${format}: the typography drawer opens`);
  assert.equal(result.readingMode, true, `${format}: reading mode`);
  assert.equal(result.library, true, `${format}: the library window`);
  assert.equal(result.palette, true, `${format}: the palette`);
  assert.ok(result.speech, `${format}: read aloud opens its bar or says why not`);
  if (format === 'pdf') assert.deepEqual([result.zoomedIn, result.spread], [true, true]);
  // Every format with text takes highlights from the toolbar's colour buttons.
  if (format !== 'cbz') assert.ok(result.highlights > 0, `${format}: no highlight made (${result.said})`);
  return result;
}

// Every menu item and setting row, each through its own button.
async function useMenu(format) {
  const result = await inPage(
    run.driver,
    `${WALK_HELPERS}
     const said = {};
     const item = async (handler, check = () => notice()) => {
       await use('toggleMenu()');
       document.getElementById('notif').textContent = '';
       await use(handler);
       const closed = !document.getElementById('app-menu').classList.contains('open');
       await until(() => check(), 15000);
       said[handler] = !closed ? 'the menu stayed open' : notice() || Boolean(check());
       await tidy();
     };
     const open = (id) => () => document.getElementById(id)?.classList.contains('open') || notice();
     await use('toggleMenu()');
     await use('cycleThemeFromMenu()');
     await use('cycleThemeFromMenu()');
     await use('cycleThemeFromMenu()');
     closeMenu();
     await item('openExport(); closeMenu()', open('export-modal'));
     for (const format of ['txt', 'csv', 'md']) {
       await use('openExport(); closeMenu()');
       await use("setExportFormat('" + format + "')");
       await tidy();
     }
     await item('exportTvbBundle(); closeMenu()');
     await item('downloadCurrentFile(); closeMenu()');
     await item('printBook(); closeMenu()');
     await item('generateReadingReport(); closeMenu()');
     await item('generateAnnotationReport(); closeMenu()');
     await item('openSubjectManager(); closeMenu()', () => !!document.getElementById('subject-manager-modal') || notice());
     await item('diagLibrary(); closeMenu()', () => !!document.querySelector('.dialog-layer') || notice());
     // The buttons inside the dialogs the menu opens.
     if (state.highlights.length) {
       await use('openExport(); closeMenu()');
       for (const handler of ['copyExport()', 'downloadExport()', 'closeExport()']) await use(handler);
       said['closeExport()'] = !document.getElementById('export-modal').classList.contains('open');
     }
     await item('openTavroBackup(); closeMenu()', open('tavro-backup-modal'));
     await use('openTavroBackup(); closeMenu()');
     // The dialog reports in its own status line.
     const status = document.getElementById('backup-status');
     await use('tavroExport()');
     await until(() => status.textContent && status.textContent !== 'Gathering data…', 15000);
     said['tavroExport()'] = status.classList.contains('error') ? false : status.textContent || false;
     await use('closeTavroBackup()');
     said['closeTavroBackup()'] = !document.getElementById('tavro-backup-modal').classList.contains('open');
     await item('openTavroHelp(); closeMenu()', open('tavro-help-modal'));
     await use('openTavroHelp(); closeMenu()');
     await use('closeTavroHelp(); openTavroBackup()');
     said['closeTavroHelp(); openTavroBackup()'] = document.getElementById('tavro-backup-modal').classList.contains('open');
     await tidy();
     for (const share of ['shareAppToX()', 'shareAppToBluesky()', 'shareAppToWhatsApp()', 'shareAppToClipboard()']) {
       await item(share + '; closeMenu()');
     }
     await use('toggleMenu()');
     for (const handler of ["setCoverMode('real', this)", "setCoverMode('art', this)", "setDefaultStorage('locate', this)",
       "setDefaultStorage('local', this)", 'setReadingStrip(false)', 'setReadingStrip(true)', "setHlStyle('line')",
       "setHlStyle('over')", "setHlStyle('box')", "setHlStyle('fill')"]) {
       const el = await use(handler);
       said[handler] = el.classList.contains('active');
     }
     await tidy();
     // Into the library from the header's save button and the menu, then the book's storage mode.
     if (!state._libId) {
       await use('showSavePromptManual()');
       said['showSavePromptManual()'] = document.getElementById('save-prompt').classList.contains('open') || notice() || false;
       dismissSavePrompt();
       await use('toggleMenu()');
       await use("saveCurrentToLibAs('local')");
       said["saveCurrentToLibAs('local')"] = await until(() => state._libId && /saved to library/.test(notice()), 20000);
     }
     await use('toggleMenu()');
     const storageModes = [["libChangeStorage(null, 'locate', this)", /location saved/], ["libChangeStorage(null, 'local', this)", /stored locally/]];
     for (const [handler, answer] of storageModes) {
       document.getElementById('notif').textContent = '';
       await use(handler);
       // Giving up the stored copy asks first; the walk agrees, as a user keeping the location would.
       await until(() => answer.test(notice()) || document.getElementById('confirm-dialog'), 15000);
       [...document.querySelectorAll('#confirm-dialog button')].find((b) => b.textContent === 'Remove file')?.click();
       said[handler] = await until(() => answer.test(notice()), 15000);
     }
     await tidy();
     return said;`,
  );
  assert.equal(result.error, undefined, `${format}: ${result.error}`);
  const silent = Object.entries(result).filter(([, outcome]) => outcome === false || outcome === 'the menu stayed open');
  assert.deepEqual(silent, [], `${format}: menu items that did nothing visible or left the menu open`);
  const inactive = Object.entries(result).filter(([handler, outcome]) => /^set/.test(handler) && outcome !== true);
  assert.deepEqual(inactive, [], `${format}: setting buttons that did not mark their choice`);
  return result;
}

// Every command the palette offers for this book, run from its own list entry.
async function usePalette(format) {
  const result = await inPage(
    run.driver,
    `${WALK_HELPERS}
     const [leftOut] = args;
     openPalette('');
     const labels = [...new Set(getPaletteCommands().filter((c) => c.show !== false).map((c) => c.label))];
     const ran = [];
     for (const label of labels) {
       if (leftOut.includes(label)) continue;
       mark('palette ' + label);
       openPalette(label);
       const entry = [...document.querySelectorAll('#palette-results .palette-item')]
         .find((item) => item.querySelector('.palette-label').textContent === label);
       if (!entry) throw new Error('the palette does not list ' + label);
       entry.click();
       await settle();
       await until(() => !document.getElementById('loading').classList.contains('active'), 20000);
       ran.push(label);
       await tidy();
     }
     return { ran, open: document.getElementById('palette').classList.contains('open') };`,
    [...PALETTE_LEFT_OUT],
  );
  assert.equal(result.error, undefined, `${format}: ${result.error}`);
  assert.ok(result.ran.length > 20, `${format}: ${result.ran.length} palette commands ran`);
  return result;
}

/** Registers the walk of each named format as a test of its own. */
export function walkFormats(formats) {
  for (const [format, relative, ready] of BOOKS.filter(([name]) => formats.includes(name))) {
    test(`${format}: a book through the toolbar, the menu and the palette, with no page error`, { skip, timeout: 480000 }, async () => {
      await stopWalkProgram();
      await startWalkProgram();
      try {
        await openBook(format, relative, ready);
        await useToolbar(format);
        await useMenu(format);
        await usePalette(format);
        // Late failures of the operations started above (a report being written, a bundle zipped).
        await inPage(run.driver, `${WALK_HELPERS} await until(() => !document.getElementById('loading').classList.contains('active'), 20000); await settle();`);
        assert.deepEqual(pageErrors(), [], `${format}: the page reported errors`);
      } finally {
        await stopWalkProgram();
      }
    });
  }
}
