// The library view's set-up: builds the window's structure, connects the operations' refresh to
// the window's render and registers its start-up steps. Importing does nothing.

import { registerStartupStep } from '../shell/startup.js';
import { renderLibrary, buildSection, defaultCardActions } from './render.js';
import { buildLibraryWindow, toggleLibrary, closeLibrary, setLibView, setLibGrouped, switchLibTab, libAddFile } from './window.js';
import { setLibraryRefresh, deleteFromLibrary, clearLibrary, libEditCustomCover, updateLibraryCount } from './operations.js';
import { buildGridCard, buildListItem } from './cards.js';
import { timeAgo } from './labels.js';
import { assignBookTheme, THEME_FOLDER_CLASS } from './themes.js';
import { diagLibrary } from './diagnostics.js';
import { setOrganiserRefresh } from './refresh.js';
import { getFolderList, saveFolderList, libCreateFolder, libMoveBookToFolder, doRenameFolder, libDeleteFolder } from './folders.js';
import { showMoveToFolderMenu, makeFolderDropTarget, libInlineRenameFolder } from './folder-controls.js';
import { SUBJECT_TAXONOMY, SUBJECT_KEYWORDS } from './subject-taxonomy.js';
import { getSubjectList, saveSubjectList, recommendSubjectsForBook, addSubjectToBook, applySubjectFilter, connectSubjectDialogs } from './subjects.js';
import { toggleSubjectFilter, setSubjectFilter, renderFilterBar, refreshFilterBarIfVisible, setSubjectManagerOpener } from './subject-filter.js';
import { showSubjectPicker } from './subject-picker.js';
import { openSubjectManager } from './subject-manager.js';
import {
  getReadingList,
  saveReadingList,
  _readlistKey,
  isInReadingList,
  toggleReadingListItem,
  clearReadingList,
  updateReadlistCount,
  buildHeartBtn,
} from './reading-list.js';
import { renderReadingList, bindSavedTab } from './saved-tab.js';
import { READ_STATUSES, READ_STATUS_META, buildStatusPill } from './status-pill.js';
import { openReadStatusMenu, renderLibStatusFilter, setStatusFilter } from './read-status.js';
import { setCoverMode, initCoverMode } from './cover-mode.js';

/** Names the page's markup and the other page scripts reach on the window. */
export const LIBRARY_VIEW_PAGE_NAMES = Object.freeze({
  toggleLibrary,
  closeLibrary,
  renderLibrary,
  setLibView,
  setLibGrouped,
  switchLibTab,
  libAddFile,
  buildSection,
  buildGridCard: (record) => buildGridCard(record, defaultCardActions()),
  buildListItem: (record) => buildListItem(record, defaultCardActions()),
  assignBookTheme,
  THEME_FOLDER_CLASS,
  deleteFromLibrary,
  clearLibrary,
  libEditCustomCover,
  updateLibraryCount,
  timeAgo,
  diagLibrary: () => diagLibrary({ refresh: () => renderLibrary() }),
  // Folders.
  getFolderList: () => getFolderList(),
  saveFolderList: (list) => saveFolderList(list),
  libCreateFolder: () => libCreateFolder(),
  libMoveBookToFolder: (bookId, folderName) => libMoveBookToFolder(bookId, folderName),
  showMoveToFolderMenu: (bookId, x, y) => showMoveToFolderMenu(bookId, x, y),
  makeFolderDropTarget: (sectionEl, folderName) => makeFolderDropTarget(sectionEl, folderName),
  libInlineRenameFolder: (nameEl, oldName) => libInlineRenameFolder(nameEl, oldName),
  doRenameFolder: (oldName, newName) => doRenameFolder(oldName, newName),
  libDeleteFolder: (name) => libDeleteFolder(name),
  // Subject taxonomy, tags, filter, picker and manager.
  SUBJECT_TAXONOMY,
  SUBJECT_KEYWORDS,
  getSubjectList: () => getSubjectList(),
  saveSubjectList: (list) => saveSubjectList(list),
  recommendSubjectsForBook: (book) => recommendSubjectsForBook(book),
  addSubjectToBook: (bookId) => addSubjectToBook(bookId),
  toggleSubjectFilter,
  setSubjectFilter,
  renderFilterBar,
  applySubjectFilter: (books) => applySubjectFilter(books),
  showSubjectPicker: (book, onSelect) => showSubjectPicker(book, onSelect),
  openSubjectManager: () => openSubjectManager(),
  // The reading list and the Saved tab.
  getReadingList: () => getReadingList(),
  saveReadingList: (list) => saveReadingList(list),
  _readlistKey,
  isInReadingList: (item) => isInReadingList(item),
  toggleReadingListItem: (item) => toggleReadingListItem(item),
  clearReadingList: () => clearReadingList(),
  updateReadlistCount: () => updateReadlistCount(),
  buildHeartBtn,
  renderReadingList: () => renderReadingList(),
  // Reading status and cover mode.
  READ_STATUSES,
  READ_STATUS_META,
  buildStatusPill,
  openReadStatusMenu: (bookId, evt) => openReadStatusMenu(bookId, evt),
  renderLibStatusFilter,
  setStatusFilter,
  setCoverMode: (mode, button) => setCoverMode(mode, button),
  initCoverMode: () => initCoverMode(),
});

export function initLibraryView() {
  buildLibraryWindow();
  setLibraryRefresh(() => renderLibrary());
  setOrganiserRefresh(() => renderLibrary());
  connectSubjectDialogs({ pick: showSubjectPicker, afterChange: refreshFilterBarIfVisible });
  setSubjectManagerOpener(() => openSubjectManager());
  bindSavedTab();
  registerStartupStep('updateLibraryCount', () => updateLibraryCount());
  registerStartupStep('initCoverMode', () => initCoverMode());
  registerStartupStep('updateReadlistCount', () => updateReadlistCount());
}
