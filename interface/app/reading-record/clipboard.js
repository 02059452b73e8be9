// Copying text to the system clipboard: the web view's asynchronous clipboard first, else a hidden
// text area copied with the document's copy command.
import { notify } from '../shell/notices.js';

export const COPIED_TEXT = 'Copied to clipboard!';
export const COPY_FAILED_TEXT = 'Could not copy — please select and copy manually';

/** Copies through a hidden, selected text area; tells the outcome by a notice. */
export function copyFallback(text, doc = globalThis.document) {
  try {
    const area = doc.createElement('textarea');
    area.value = String(text ?? '');
    area.setAttribute('readonly', '');
    area.style.cssText = 'position:fixed;top:0;left:0;opacity:0;';
    doc.body.appendChild(area);
    try {
      area.focus();
      area.select();
      if (doc.execCommand('copy') === false) throw new Error('the copy command was refused');
    } finally {
      area.remove();
    }
    notify(COPIED_TEXT);
    return true;
  } catch (err) {
    console.warn('copying through a text area failed:', err);
    notify(COPY_FAILED_TEXT);
    return false;
  }
}

/**
 * Writes `text` with the asynchronous clipboard and shows `copiedNotice`; when that interface is
 * missing or refuses, the fallback copies it (with its own notices). Resolves to whether it copied.
 */
export async function copyText(text, copiedNotice = COPIED_TEXT, clipboard = globalThis.navigator?.clipboard) {
  if (typeof clipboard?.writeText === 'function') {
    try {
      await clipboard.writeText(String(text ?? ''));
      notify(copiedNotice);
      return true;
    } catch (err) {
      console.warn('the clipboard refused the text:', err);
    }
  }
  return copyFallback(text);
}
