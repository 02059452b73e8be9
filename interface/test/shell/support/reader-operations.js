// The reader's and the annotations' operations that the shell reaches by their page names, published
// on a test page as the program's start-up publishes them.
import { prevPage, nextPage, goToPage, zoomIn, zoomOut, fitWidth } from '../../../app/reader/navigation-ui.js';
import { highlight, addNote, addBookmark, updateAnnotationBtnArmed } from '../../../app/annotations/selection.js';
import { getHlLabels } from '../../../app/annotations/records.js';

const OPERATIONS = { prevPage, nextPage, goToPage, zoomIn, zoomOut, fitWidth, highlight, addNote, addBookmark, updateAnnotationBtnArmed, getHlLabels };

export function publishReaderOperations(window) {
  Object.assign(window, OPERATIONS);
}
