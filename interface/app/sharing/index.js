// Sharing's page names: the share modal, the share texts, the desktop opener for links and the
// recommendation shares of the menu. Importing this module does nothing by itself.
import { buildShareText, getShareText, openShareModal, closeShareModal, updateSharePreview, shareModal, doShare, openExternalUrl } from './share-modal.js';
import { shareAppToX, shareAppToBluesky, shareAppToWhatsApp, shareAppToClipboard } from './share-modal.js';
import { buildAppShareText } from './share-text.js';

export const SHARING_PAGE_NAMES = Object.freeze({
  buildShareText,
  buildAppShareText,
  getShareText,
  openShareModal,
  closeShareModal,
  updateSharePreview,
  shareModal,
  doShare,
  openExternalUrl,
  shareAppToX,
  shareAppToBluesky,
  shareAppToWhatsApp,
  shareAppToClipboard,
});
