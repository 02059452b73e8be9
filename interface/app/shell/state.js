// The reader state: one record for the open book and the interface's own flags, shared by every
// subsystem. Fields are read and written directly; whoever changes a field refreshes what shows it.
// "A document is open" means `state.fileName` is not empty.

/** Initial values, in the order the rest of the interface expects to find them. */
export function createInitialState() {
  return {
    fileType: null,
    fileName: '',
    bookTitle: '',
    currentFile: null,
    currentAB: null,
    _contentHash: null,
    pdfDoc: null,
    currentPage: 1,
    totalPages: 0,
    zoom: 1.0,
    spreadMode: false,
    fullText: '',
    chapterTexts: [],
    bookmarks: [],
    highlights: [],
    nlp: null,
    readingMode: false,
    sidebarOpen: true,
    panelOpen: true,
    epubBook: null,
    epubRendition: null,
    txtPages: [],
    _libId: null,
    _resumePage: null,
    // The number of the newest navigation asked for (see reader/navigation-stamp.js).
    _navigation: 0,
    _resumeTarget: null,
    _pendingLibraryId: null,
    _pendingResumePage: null,
    noteFilter: 'all',
    fontFamily: 'Lora',
    fontSize: 17,
    lineHeight: 1.7,
    maxWidth: 680,
    theme: 'light',
    wordFreqMap: {},
    wordRankMap: {},
  };
}

/** The page's one reader state; never replaced, only its fields change. */
export const state = createInitialState();

/**
 * Display settings that belong to other subsystems but are restored with the shell's settings:
 * the library's cover style ("art" or "real") and whether reading mode shows its chapter strip.
 * The library view and the reading strip read and write these fields.
 */
export function createDisplaySettings() {
  return { coverMode: 'art', readingStrip: true };
}

export const displaySettings = createDisplaySettings();

/** Document kinds that are paged as plain text pages in the text viewer. */
export const TEXT_PAGED_TYPES = Object.freeze(['txt', 'docx', 'mobi', 'fb2']);

export function isDocumentOpen(s = state) {
  return Boolean(s.fileName);
}

export function isTextPaged(s = state) {
  return TEXT_PAGED_TYPES.includes(s.fileType);
}
