// Operations of the subsystems above the shell, reached by the names they publish on the page: they
// are set up after the shell, which therefore cannot import them.

/**
 * An operation of a subsystem above the shell (sharing, printing, search, read aloud…), reached by
 * the name it publishes on the page: the shell cannot import it. Every such name is published; one
 * that is not is a fault of the build, reported as an error rather than passed over.
 */
export function pageOperation(name) {
  return (...args) => {
    const operation = globalThis.window?.[name] ?? globalThis[name];
    if (typeof operation !== 'function') {
      console.error(`the page publishes no operation named ${name}`);
      return undefined;
    }
    return operation(...args);
  };
}

// The reader's and the annotations' operations that the palette and the keys run.
export const prevPage = pageOperation('prevPage');
export const nextPage = pageOperation('nextPage');
export const goToPage = pageOperation('goToPage');
export const zoomIn = pageOperation('zoomIn');
export const zoomOut = pageOperation('zoomOut');
export const fitWidth = pageOperation('fitWidth');
export const highlight = pageOperation('highlight');
export const addNote = pageOperation('addNote');
export const addBookmark = pageOperation('addBookmark');
export const updateAnnotationBtnArmed = pageOperation('updateAnnotationBtnArmed');
