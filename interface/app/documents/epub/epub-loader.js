// The EPUB loader: the book shown by the EPUB renderer as one scrolled section at a time, themed,
// with its contents; then, while the user can already read, its text, chapters and analysis.
// A page is a spine item. Every section is sanitised before it is shown (see epub-sanitize.js).
import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { callProvided } from '../../shell/providers.js';
import { isFormControl } from '../../shell/form-controls.js';
import { holdForResume } from '../../reader/position-save.js';
import { debounce } from '../../shell/debounce.js';
import { runNLP } from '../../analysis/run.js';
import { callNeighbour } from '../../reader/neighbours.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { setBookTitle } from '../load-file.js';
import { finishTextOpen, runAnalysis, twoAnimationFrames } from '../text/text-open-steps.js';
import { checkEpubArchive, EpubCheckError } from './epub-check.js';
import { sanitizeSectionDocument, installLinkPolicy } from './epub-sanitize.js';
import { guardEpubArchive, parseLeniently, UNSHOWABLE_MARK } from './epub-archive.js';
import { archivePathOfUrl } from './epub-paths.js';
import { SectionResources, rewriteSectionResources } from './epub-resources.js';
import { releaseManagerWindowListeners, defaultViewManagerOf } from './epub-window-listeners.js';
import { EntrySizeError } from '../archive/bounded-entry.js';
import { applyEpubStyles, forceEpubSingleColumn, initEpubStyles } from './epub-styles.js';
import { registerLoader } from '../loaders.js';
import { registerPageDrawer } from '../../reader/page-drawers.js';
import { followContentsEntry, followSectionLink } from '../../reader/epub-jumps.js';
import { queueResizes } from './epub-resize-queue.js';
import { keepFrameAreaTall } from './epub-section-layout.js';
import { currentNavigation, isCurrentNavigation, markRenditionNavigations } from '../../reader/navigation-stamp.js';
import { installSectionCapture } from '../../annotations/selection.js';
import {
  withTimeout,
  resolveEpubToc,
  tocLabelMap,
  buildEpubTOC,
  emptyNotice,
  extractEpubText,
  spineIndexForHref,
  labelImageEntries,
} from './epub-contents.js';

export const DISPLAY_TIMEOUT_MS = 20000;
const METADATA_TIMEOUT_MS = 3000;
const EPUB_REPAINT_DEBOUNCE_MS = 250;
export const EPUB_TIMEOUT_MESSAGE = 'EPUB render timed out — try a different EPUB file';
const UNREADABLE_PACKAGE = 'the package document cannot be read';
export const NO_TEXT_MESSAGE = 'The text of this EPUB could not be read — analysis, search and read aloud have little or nothing to work on';

// Installers run once on every section document the renderer shows: the annotations subsystem
// adds its selection capture here (the document is marked `_tavroMouseBound` once it ran).
const sectionInstallers = [];

/** Adds `install(doc)`, run once per section document from now on (e.g. the selection capture). */
export function registerEpubSectionHook(install) {
  if (typeof install !== 'function') throw new TypeError('an EPUB section hook must be a function');
  sectionInstallers.push(install);
}

const debouncedRepaint = debounce(() => callNeighbour('reapplyEpubHighlights'), EPUB_REPAINT_DEBOUNCE_MS);

/** The message of a failed open: the display time-out, else "EPUB error: " and the reason. */
export function epubFailureMessage(err) {
  const message = String(err?.message ?? err ?? '');
  if (message.includes('Timeout') && message.includes('display')) return EPUB_TIMEOUT_MESSAGE;
  return `EPUB error: ${sanitizeErrMsg(err).slice(0, 80)}`;
}

function byId(id) {
  return document.getElementById(id);
}

/** The rendition's size: the reading area's, with fallbacks, never under 400 × 400. */
export function renditionSize(area, win = window) {
  const width = area?.clientWidth || area?.offsetWidth || win.innerWidth - 300 || 760;
  const height = area?.clientHeight || area?.offsetHeight || win.innerHeight - 100 || 600;
  return { width: Math.max(width, 400), height: Math.max(height, 400) };
}

function openDesktopUrl(url) {
  const native = window.TavroNative;
  if (!native?.openUrl) throw new Error('no desktop opener');
  return native.openUrl(url);
}

// The section's document as the archive parsed it (with the renderer's own additions), so that
// its markup is parsed once: a copy, because the renderer keeps the document and shows it again
// from there. Only when the renderer has meanwhile let it go (the text extraction unloads every
// section it read) is the renderer's text of it parsed.
function sectionDocumentOf(section, output) {
  const parsed = section.document;
  if (parsed?.documentElement) return parsed.cloneNode(true);
  return parseLeniently(String(section.output ?? output ?? ''), window);
}

// A section is prepared in one step: its addresses are made the archive's own (the renderer's own
// substitution, which leaves outside and root addresses in place, is replaced by it), then it is
// sanitised.
function installSectionSanitiser(book, archive, resources) {
  book.spine.hooks.serialize.clear();
  book.spine.hooks.serialize.register(async (output, section) => {
    // The base the renderer gives each section: the section's address on the page's origin.
    const url = String(section.url ?? '');
    const baseHref = url.includes('://') ? url : `${window.location.origin}${url}`;
    const doc = sectionDocumentOf(section, output);
    try {
      await rewriteSectionResources(doc, archive.sourceOf(url), resources);
    } catch (err) {
      // The section's policy still keeps every outside load out.
      console.warn('the resources of an EPUB section could not be prepared:', err);
    }
    section.output = sanitizeSectionDocument(doc, { DOMPurify: window.DOMPurify, win: window, baseHref });
  });
}

function reportRefusedEntry(err) {
  if (err instanceof EntrySizeError) notify(epubFailureMessage(err));
}

// A section that cannot be read (an entry refused for its size) is reported, and the page that
// was on screen is shown again rather than a blank one. The renderer's next and previous steps
// resolve even when the section failed, so the archive's own record of refusals is read too.
function reportFailedTurns(rendition, archive) {
  const redisplay = rendition.display?.bind(rendition);
  for (const name of ['next', 'prev', 'display']) {
    const original = rendition[name]?.bind(rendition);
    if (!original) continue;
    rendition[name] = (...args) => {
      const refusedBefore = archive.refusedSections().length;
      const before = state.currentPage;
      // The section a step leads to; the text extraction may meanwhile refuse others.
      const items = state.epubBook?.spine?.spineItems || [];
      const step = name === 'next' ? items[before] : name === 'prev' ? items[before - 2] : null;
      const stepPath = step ? archivePathOfUrl(step.url) : null;
      const navigation = currentNavigation();
      const shown = original(...args);
      Promise.resolve(shown).then(() => null, (err) => err).then((err) => {
        const later = archive.refusedSections().slice(refusedBefore).filter((e) => !stepPath || e.entryName === stepPath);
        const refused = err instanceof EntrySizeError ? err : name === 'display' ? null : later.pop();
        if (state.epubRendition !== rendition || !refused) return;
        reportRefusedEntry(refused);
        // Once the book is on screen (the first display reports its own failure), and only while
        // no newer navigation has been asked for: that one shows its own page.
        if (state.totalPages > 0 && before >= 1 && redisplay && isCurrentNavigation(navigation)) {
          Promise.resolve(redisplay(before - 1)).catch(() => {});
        }
      });
      return shown;
    };
  }
}

// The spine's look-up by href answers the last copy of an item listed twice; links and contents
// entries lead to the first.
function preferFirstCopies(spine) {
  const items = spine?.spineItems || [];
  for (let i = items.length - 1; i >= 0; i -= 1) {
    const href = items[i].href;
    if (!href || !spine.spineByHref) continue;
    for (const key of new Set([href, safeDecodeURI(href), encodeURI(href)])) spine.spineByHref[key] = i;
  }
}

function decodedAddress(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function safeDecodeURI(text) {
  try {
    return decodeURI(text);
  } catch {
    return text;
  }
}

// Weakly, so that a section's document does not outlive its book.
const unshowableNoticed = new WeakSet();
function noticeUnshowable(doc) {
  const mark = doc.querySelector?.(`[${UNSHOWABLE_MARK}]`);
  if (!mark || unshowableNoticed.has(doc)) return;
  unshowableNoticed.add(doc);
  notify(`This part of the book (${mark.getAttribute(UNSHOWABLE_MARK)}) cannot be shown — it was passed over`);
}

const RELAYED_ARROWS = Object.freeze(['ArrowRight', 'ArrowDown', 'ArrowLeft', 'ArrowUp']);

/** Escape, or a plain arrow key pressed outside a form control of the section. */
export function isRelayedSectionKey(event) {
  if (event.key === 'Escape') return true;
  if (!RELAYED_ARROWS.includes(event.key)) return false;
  if (event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return false;
  return !isFormControl(event.target?.ownerDocument?.activeElement ?? event.target);
}

function installSectionHooks(doc) {
  const rendition = state.epubRendition;
  const book = state.epubBook;
  // Links between the book's own files are resolved as the archive names its entries.
  installLinkPolicy(doc, openDesktopUrl, (href) =>
    followSectionLink(rendition, book, doc, href, (path) => book?._tavroArchive?.sourceOf(`/${path}`) ?? path));
  if (!doc._tavroKeyBound) {
    doc._tavroKeyBound = true;
    // Key presses inside a section never reach the page: Escape (leaving reading mode) and the
    // page-turn arrows are relayed to it as messages.
    doc.addEventListener('keydown', (event) => {
      if (!isRelayedSectionKey(event)) return;
      if (event.key !== 'Escape') event.preventDefault();
      // Addressed to the page's own origin; a page with an opaque origin can only name "*",
      // which is still only this window.
      const origin = window.location.origin;
      window.postMessage({ type: 'keydown', key: event.key }, origin && origin !== 'null' ? origin : '*');
    });
  }
  if (!doc._tavroMouseBound && sectionInstallers.length) {
    doc._tavroMouseBound = true;
    for (const install of sectionInstallers) {
      try {
        install(doc);
      } catch (err) {
        console.warn('an EPUB section hook failed:', err);
      }
    }
  }
}

function onRelocated(book, location) {
  try {
    const href = location?.start?.href || '';
    const items = book.spine?.spineItems || [];
    // The spine position itself when the renderer gives it: an item listed twice has two pages.
    const given = location?.start?.index;
    const index = Number.isInteger(given) && given >= 0 && given < items.length && spineIndexForHref([items[given]], href) === 0
      ? given
      : spineIndexForHref(items, href);
    if (index >= 0) {
      state.currentPage = index + 1;
      state.totalPages = items.length;
    } else {
      state.currentPage = location?.start?.displayed?.page || 1;
      if (location?.start?.displayed?.total) state.totalPages = location.start.displayed.total;
    }
    const input = byId('page-input');
    if (input) input.value = String(state.currentPage);
    const total = byId('page-total');
    if (total && state.totalPages > 1) total.textContent = `/ ${state.totalPages}`;
    callProvided('updateProgress');
    // Contents addresses may be percent-escaped where the renderer's are not.
    const here = decodedAddress(href);
    for (const entry of document.querySelectorAll('.toc-item[data-href]')) {
      entry.classList.toggle('active', here.includes(decodedAddress(entry.dataset.href.split('#')[0])));
    }
  } catch {
    // a relocation during teardown
  }
}

function onRendered(rendition) {
  if (state.epubRendition !== rendition) return;
  applyEpubStyles(rendition);
  forceEpubSingleColumn();
  setTimeout(forceEpubSingleColumn, 150);
  if (state.readingMode) setTimeout(() => callNeighbour('updateReadingStripActive'), 200);
  debouncedRepaint();
  for (const contents of [].concat(rendition.getContents?.() ?? [])) {
    if (contents?.document) {
      installSectionHooks(contents.document);
      noticeUnshowable(contents.document);
    }
  }
}

function watchAreaSize(rendition) {
  const area = byId('canvas-area');
  if (!area || typeof ResizeObserver !== 'function') return;
  // Kept by the reader's state alone, which the reset clears: an observer left reachable keeps the
  // rendition its callback names, and with it the whole book, until the next EPUB replaces it.
  state._epubResizeObserver?.disconnect();
  const observer = new ResizeObserver(() => {
    if (state.epubRendition !== rendition) return;
    const container = byId('epub-container');
    const { clientWidth: width, clientHeight: height } = area;
    if (container) {
      container.style.width = `${width}px`;
      container.style.height = `${height}px`;
    }
    try {
      rendition.resize(width, height);
    } catch {
      // a rendition being torn down
    }
    setTimeout(forceEpubSingleColumn, 100);
  });
  observer.observe(area);
  state._epubResizeObserver = observer;
}

async function applyMetadataTitle(book) {
  try {
    const meta = (book.packaging || book.package)?.metadata || {};
    let title = meta.title || meta['dc:title'] || meta.DC_title || book.spine?.title || '';
    if (!String(title).trim()) {
      const loaded = await withTimeout(book.loaded.metadata, METADATA_TIMEOUT_MS, 'metadata');
      title = loaded?.title || loaded?.['dc:title'] || '';
    }
    return String(title).trim();
  } catch {
    return '';
  }
}

function showContents(toc, rendition) {
  try {
    buildEpubTOC(toc, (href) => followContentsEntry(rendition, state.epubBook, href));
    state._tocLabelMap = tocLabelMap(toc);
  } catch (err) {
    console.warn('EPUB contents failed:', err);
    const list = byId('toc-list');
    list?.replaceChildren(emptyNotice(document, 'No contents available'));
  }
}

// The renderer signals a broken book only by an event, never by rejecting what it was asked;
// this turns that event into a rejection that the display can be raced against. The renderer's
// own error names only what it was given (an ArrayBuffer); the reason told is the archive's.
function openFailure(book, archive) {
  return new Promise((_, reject) => book.on?.('openFailed', () => reject(archive.packageProblem() ?? new Error(UNREADABLE_PACKAGE))));
}

// The first section shown is the one to resume at (page n is spine item n − 1), else the first.
async function openAndDisplay(book, rendition, failure, resumePage, archive, resources) {
  await Promise.race([book.opened, failure]);
  installSectionSanitiser(book, archive, resources);
  preferFirstCopies(book.spine);
  const items = book.spine?.spineItems || [];
  const resumeAt = holdForResume(state, resumePage, items.length);
  const href = resumeAt > 1 ? items[resumeAt - 1]?.href : null;
  if (href) {
    try {
      // By position: an item listed twice has a page for each copy.
      await Promise.race([rendition.display(resumeAt - 1), failure]);
      return;
    } catch (err) {
      console.warn('resuming the EPUB at its stored section failed:', err);
      state._resumeTarget = null;
    }
  }
  await Promise.race([rendition.display(), failure]);
}

function asArrayBuffer(bytes) {
  if (bytes instanceof ArrayBuffer) return bytes;
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  return view.buffer.slice(view.byteOffset, view.byteOffset + view.byteLength);
}

// The bytes whose container, package document and encryption were found sound before the open.
const soundArchives = new WeakSet();

/**
 * The refusal of an EPUB for what it holds (no container, no package document, entities of its
 * own, DRM), found before the open book is closed; null when the archive is sound or cannot be
 * looked at here (the loader then checks it itself).
 */
export async function checkEPUBBeforeOpen(bytes, { libraries = () => globalThis.librariesReady?.() } = {}) {
  if (!bytes || bytes.byteLength === 0) return null;
  const libs = (await libraries()) ?? globalThis;
  const JSZip = libs.JSZip ?? globalThis.JSZip;
  if (typeof JSZip?.loadAsync !== 'function') return null;
  try {
    await checkEpubArchive(bytes, JSZip);
  } catch (err) {
    if (err instanceof EpubCheckError) return epubFailureMessage(err);
    throw err;
  }
  soundArchives.add(bytes);
  return null;
}

/**
 * Opens an EPUB from its bytes. Resolves when the open is complete or its failure reported; a
 * superseded open stops at its next wait without touching anything.
 */
export async function loadEPUB(bytes, { isCurrent = () => true, resumePage = null } = {}) {
  try {
    setLoadMsg('Loading EPUB engine…', 10);
    await window.librariesReady?.();
    if (!isCurrent()) return;
    releaseManagerWindowListeners(defaultViewManagerOf(window.ePub), window);
    setLoadMsg('Parsing EPUB…', 35);
    const buffer = asArrayBuffer(bytes);
    if (!soundArchives.has(bytes)) {
      await checkEpubArchive(buffer, window.JSZip);
      if (!isCurrent()) return;
    }

    // The renderer's own resource copies are not made: each section's resources are made from
    // the archive when the section is prepared (epub-resources.js).
    const book = window.ePub(buffer, { replacements: 'none' });
    const archive = guardEpubArchive(book, buffer, { win: window });
    book._tavroArchive = archive;
    const resources = new SectionResources(archive, { onRefused: reportRefusedEntry });
    const destroyBook = book.destroy.bind(book);
    book.destroy = (...args) => {
      resources.revokeAll();
      return destroyBook(...args);
    };
    state.epubBook = book;
    const failure = openFailure(book, archive);
    failure.catch(() => {}); // the race below reports it; an unraced failure is not an error
    showReaderMode('epub');
    const container = byId('epub-container');
    container.replaceChildren();
    await twoAnimationFrames();
    if (!isCurrent()) return;

    const { width, height } = renditionSize(byId('canvas-area'));
    container.style.width = `${width}px`;
    container.style.height = `${height}px`;
    const rendition = book.renderTo(container, {
      width,
      height,
      spread: 'none',
      minSpreadWidth: 9999999,
      flow: 'scrolled-doc',
      // The reader's own listeners run in the section frames; the book's scripts never reach
      // them, as every section is sanitised and carries a script-forbidding policy.
      allowScriptedContent: true,
    });
    state.epubRendition = rendition;
    reportFailedTurns(rendition, archive);
    markRenditionNavigations(rendition);
    queueResizes(rendition);
    applyEpubStyles(rendition);
    // The link rule and key relay go in as soon as a section's document exists, before the
    // renderer reports it rendered, so that no click can come too early.
    rendition.hooks.content.register((contents) => {
      if (contents?.document) installSectionHooks(contents.document);
      keepFrameAreaTall(contents, () => container.clientHeight);
    });
    rendition.on('relocated', (location) => {
      if (state.epubRendition === rendition) onRelocated(book, location);
    });
    rendition.on('rendered', () => onRendered(rendition));
    watchAreaSize(rendition);

    setLoadMsg('Rendering…', 55);
    hideLoading();
    await twoAnimationFrames();
    if (!isCurrent()) return;
    await withTimeout(openAndDisplay(book, rendition, failure, resumePage, archive, resources), DISPLAY_TIMEOUT_MS, 'rendition.display');
    if (!isCurrent()) return;
    forceEpubSingleColumn();
    setTimeout(forceEpubSingleColumn, 100);
    setTimeout(forceEpubSingleColumn, 500);

    const title = await applyMetadataTitle(book);
    if (!isCurrent()) return;
    if (title) setBookTitle(title);

    const toc = await resolveEpubToc(book);
    if (!isCurrent()) return;
    await labelImageEntries(toc, book);
    if (!isCurrent()) return;
    showContents(toc, rendition);

    try {
      const text = await extractEpubText(book, { labels: state._tocLabelMap || {}, container });
      if (!isCurrent()) return;
      state.fullText = text.fullText;
      state.chapterTexts = text.chapterTexts;
      // Kept with the text they belong to: a later text (another book) makes them stale.
      state._sectionStarts = { text: text.fullText, starts: text.sectionStarts };
      const shown = container.querySelector('iframe')?.contentDocument?.body?.textContent?.trim() ?? '';
      if (!text.fromSections && shown) notify(NO_TEXT_MESSAGE);
    } catch (err) {
      console.error('EPUB text extraction failed:', err);
    }

    await runAnalysis(runNLP, isCurrent);
    if (!isCurrent()) return;
    finishTextOpen();
  } catch (err) {
    if (!isCurrent()) return;
    console.error('EPUB open failed:', err);
    hideLoading();
    showDropZone();
    notify(epubFailureMessage(err));
  }
}

/** The registry's entry for `.epub`. */
export function loadEpubFile({ bytes, isCurrent, resumePage }) {
  return loadEPUB(bytes, { isCurrent, resumePage });
}

/** Page n of an EPUB is spine item n − 1 (shown by position: an item may be listed twice). */
export function drawEpubPage(n) {
  const items = state.epubBook?.spine?.spineItems || [];
  const index = Math.min(Math.max(1, Math.floor(n) || 1), items.length) - 1;
  if (items[index] && state.epubRendition) return state.epubRendition.display(index);
  return undefined;
}

/** Joins the loader and page-drawer registries and hands the restyling to the shell. */
export function initEpub() {
  registerLoader('epub', loadEpubFile);
  registerPageDrawer('epub', drawEpubPage);
  // A selection inside a section becomes the reader's selection, as in the page itself.
  registerEpubSectionHook(installSectionCapture);
  initEpubStyles();
}
