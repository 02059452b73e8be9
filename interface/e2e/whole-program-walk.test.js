// The whole-program walk of whole-program-walk.js for the books with engines of their own (PDF, EPUB, plain text):
// each book in a program run of its own, every control that applies to it used, and no error in
// the page's console.
import { walkFormats } from './whole-program-walk.js';

walkFormats(['pdf', 'epub', 'txt']);
