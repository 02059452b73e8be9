// Following a contents entry or a link inside an EPUB: the address is resolved to a spine item the
// way the archive names its entries (see epub-targets.js); one that leads nowhere, or a section that
// cannot be shown, is told in a notice rather than left as a failed display nobody hears of.
import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { archivePathOfUrl } from '../documents/epub/epub-paths.js';
import { navigationPath, rendererAddress, spineTarget } from '../documents/epub/epub-targets.js';
import { displayAndLand } from './epub-landing.js';

export const CONTENTS_TARGET_MISSING = 'This contents entry points to no part of the book';
export const LINK_TARGET_MISSING = 'The place this link points to is not in this book';
export const SECTION_NOT_SHOWN = 'That part of the book could not be shown';

function spineItems(book) {
  return book?.spine?.spineItems || [];
}

function show(rendition, target, items) {
  // By position when there is no fragment: an item listed twice has a page for each copy.
  const address = target.fragment ? rendererAddress(items, target) : target.index;
  return Promise.resolve()
    .then(() => displayAndLand(rendition, address))
    .catch((err) => {
      if (state.epubRendition !== rendition) return;
      console.warn('showing an EPUB section failed:', err);
      notify(SECTION_NOT_SHOWN);
    });
}

/** Shows the place a contents entry names (its address is relative to the navigation document). */
export function followContentsEntry(rendition, book, href) {
  const items = spineItems(book);
  const target = spineTarget(items, href, navigationPath(book));
  if (!target) {
    notify(CONTENTS_TARGET_MISSING);
    return Promise.resolve();
  }
  return show(rendition, target, items);
}

// The archive path of the file a section document was made from.
function sectionPathOf(rendition, book, doc) {
  const items = spineItems(book);
  for (const contents of [].concat(rendition?.getContents?.() ?? [])) {
    if (contents?.document === doc && items[contents.sectionIndex]) return archivePathOfUrl(items[contents.sectionIndex].url);
  }
  return archivePathOfUrl(doc?.baseURI ?? '');
}

/** Follows a link inside the book, clicked in a section document (relative to that section). */
export function followSectionLink(rendition, book, doc, href, sourceOf = (path) => path) {
  if (state.epubRendition !== rendition) return Promise.resolve();
  const items = spineItems(book);
  const target = spineTarget(items, href, sourceOf(sectionPathOf(rendition, book, doc)));
  if (!target) {
    notify(LINK_TARGET_MISSING);
    return Promise.resolve();
  }
  return show(rendition, target, items);
}
