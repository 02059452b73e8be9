// The received-annotations banner's element: at most one stands at a time.

export const BANNER_ID = 'tvb-sandbox-banner';

export function removeBanner(doc = globalThis.document) {
  doc?.getElementById(BANNER_ID)?.remove();
}
