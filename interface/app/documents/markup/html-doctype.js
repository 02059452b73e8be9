// An HTML book written as XHTML may open with a document type declaration that holds an internal
// subset (`<!DOCTYPE html [ <!ENTITY … > ]>`). The HTML parser ends the declaration at its first
// ">", so the rest of the subset would show as text at the top of the book. The declaration is the
// file's markup, never its text: it gives way to a plain one before the book is parsed.
import { documentTypeSpan } from '../text/xml-entity-guard.js';

const PLAIN_DOCTYPE = '<!DOCTYPE html>';

/** `text` with its document type declaration made plain when it holds an internal subset. */
export function withPlainDocumentType(text) {
  const source = String(text ?? '');
  const span = documentTypeSpan(source);
  if (!span?.subset) return source;
  return `${source.slice(0, span.start)}${PLAIN_DOCTYPE}${source.slice(span.end)}`;
}
