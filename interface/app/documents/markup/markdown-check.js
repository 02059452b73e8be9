// The refusal of a Markdown book for what it holds (too long, nested too deeply to convert), found
// before the open book is closed. The conversion's time limits can only be met while converting;
// those the loader reports.
import { sanitizeErrMsg } from '../../shell/text.js';
import { decodeMarkupBytes } from '../text/markup-encoding.js';
import { withoutFrontMatter } from './markdown-front-matter.js';
import { markdownRefusal } from './markdown-conversion.js';

/** "Markdown error: " and the reason, as the loader words it, or null. */
export function checkMarkdownBeforeOpen(bytes) {
  if (!bytes || bytes.byteLength === 0) return null;
  const refusal = markdownRefusal(withoutFrontMatter(decodeMarkupBytes(bytes)));
  return refusal ? `Markdown error: ${sanitizeErrMsg(refusal)}` : null;
}
