// Opens an address in the desktop's browser: only http: and https: addresses, through the share
// texts' opener when it exists, else through the bridge's opener.
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { failureText } from '../library/page-calls.js';
import { isWebAddress } from './addresses.js';

export function openWebPage(url) {
  if (!isWebAddress(url)) {
    notify('Only web addresses can be opened');
    return undefined;
  }
  if (typeof globalThis.openExternalUrl === 'function') return globalThis.openExternalUrl(url);
  const bridge = globalThis.TavroNative;
  if (typeof bridge?.openUrl !== 'function') {
    notify('Opening links is not available here');
    return undefined;
  }
  return Promise.resolve(bridge.openUrl(url)).catch((err) => notify(`Could not open the link — ${sanitizeErrMsg(failureText(err))}`));
}
