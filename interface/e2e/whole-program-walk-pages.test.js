// The whole-program walk of whole-program-walk.js for the comic and the single-page books (CBZ, HTML, Markdown):
// each book in a program run of its own, every control that applies to it used, and no error in
// the page's console.
import { walkFormats } from './whole-program-walk.js';

walkFormats(['cbz', 'html', 'md']);
