// Where an EPUB bookmark or highlight leads. Both record the section's address and the page they
// were made on, which for an EPUB is the spine position + 1; a section the spine lists more than
// once has one page for each copy, and only the page tells the copies apart.

// Without a fragment or a leading slash, as section addresses are compared.
export const bareHref = (href) => String(href ?? '').split('#')[0].replace(/^\/+/, '');

/**
 * The record's spine position (its page − 1) when the spine item there is its section, so that
 * the copy the record was made in is reached; else (the spine has changed, an older record) its
 * section's address.
 */
export function epubRecordTarget(record, spineItems) {
  const index = Math.floor(Number(record?.page)) - 1;
  const item = Array.isArray(spineItems) ? spineItems[index] : null;
  const own = bareHref(record?.epubHref);
  if (item && own && bareHref(item.href) === own) return index;
  return record?.epubHref;
}
