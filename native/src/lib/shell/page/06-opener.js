// The opener's page functions, the `opener` namespace (open an address, open a path, reveal a file
// in its folder; opening a path is refused by the grants), and the hand-over of some link clicks to
// the desktop: primary button, no Meta or Alt, a link with an address whose target is _blank or
// clicked with Ctrl or Shift, and an http, https, mailto or tel address.
'use strict';

const opener = window.__TAVRO_INTERNALS__;
if (opener) {
  opener.addNamespace('opener', {
    openUrl: (url) => opener.service('opener', 'open_url', { url: String(url) }),
    openPath: (path) => opener.service('opener', 'open_path', { path: String(path) }),
    revealItemInDir: (path) => opener.service('opener', 'reveal_item_in_dir', { path: String(path) }),
  });
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((node) => node instanceof HTMLAnchorElement && node.href);
    if (!link) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    event.preventDefault();
    opener.service('opener', 'open_url', { url: url.href }).catch((error) => console.error('open failed:', error));
  });
}
