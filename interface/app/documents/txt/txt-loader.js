// The plain-text loader: the title from the first line, chapters from heading lines (or
// 3,000-word sections), the pages, the contents, the analysis and then the first page.

import { state } from '../../shell/state.js';
import { setLoadMsg, hideLoading } from '../../shell/loading.js';
import { notify } from '../../shell/notices.js';
import { sanitizeErrMsg } from '../../shell/text.js';
import { runNLP } from '../../analysis/run.js';
import { showReaderMode, showDropZone } from '../reading-surface.js';
import { setBookTitle } from '../load-file.js';
import { paginateTxt, buildTxtTOC } from '../../reader/text-view.js';
import { decodeTextBytes } from '../text/text-decoding.js';
import { guessTxtTitle, txtChapters } from './txt-structure.js';
import { finishTextOpen, runAnalysis, handOverTextPages } from '../text/text-open-steps.js';
import { timed, timedAsync } from '../../analysis/step-timing.js';
import { yieldToEventLoop } from '../../analysis/scheduler.js';
import { paginatePlainTextInSlices, rememberPlainPages } from '../../reader/pagination.js';

/**
 * Shows a whole text as paginated pages. Also used by the MOBI, FB2 and Markdown loaders for the
 * text they produce. Reports its own failures; a superseded open stops without touching anything.
 * @param {string} text
 * `title` is a title the format itself carries (MOBI, FB2); without one the first line may give it.
 * `resumePage` (a library record's last page) is shown in place of page 1.
 * @param {{isCurrent?: () => boolean, title?: string, resumePage?: number|null}} [options]
 */
export async function loadTXT(text, { isCurrent = () => true, title: ownTitle = '', resumePage = null } = {}) {
  try {
    setLoadMsg('Parsing text…', 30);
    showReaderMode('txt');
    const source = String(text ?? '');
    state.fullText = source;
    const title = ownTitle || timed('open:title', () => guessTxtTitle(source));
    if (title) setBookTitle(title);
    const chapters = timed('open:chapters', () => txtChapters(source));
    state.chapterTexts = chapters;
    // A long book's pages are cut in slices, the thread given back in between.
    await yieldToEventLoop();
    if (!isCurrent()) return;
    const pages = await timedAsync('open:pagination', () =>
      paginatePlainTextInSlices(source, { yieldFn: yieldToEventLoop, isCurrent }),
    );
    if (!isCurrent() || !pages) return;
    rememberPlainPages(source, pages);
    paginateTxt(source);

    setLoadMsg('Building structure…', 55);
    timed('open:contents', () => buildTxtTOC(chapters));

    setLoadMsg('Running analysis…', 75);
    await timedAsync('open:analysis', () => runAnalysis(runNLP, isCurrent, { beforeFirstPage: true }));
    if (!isCurrent()) return;

    setLoadMsg('Rendering…', 90);
    if (!(await handOverTextPages(isCurrent, resumePage))) return;
    timed('open:finish', () => finishTextOpen());
  } catch (err) {
    if (!isCurrent()) return;
    hideLoading();
    showDropZone();
    notify(`Error reading TXT: ${sanitizeErrMsg(err)}`);
  }
}

/** The registry's entry for `.txt`: the bytes decoded (UTF-8, UTF-16 by mark, else windows-1252). */
export function loadTxtFile({ bytes, isCurrent, resumePage }) {
  let text;
  try {
    text = timed('open:decode', () => decodeTextBytes(bytes));
  } catch (err) {
    hideLoading();
    showDropZone();
    notify(`Error reading TXT: ${sanitizeErrMsg(err)}`);
    return Promise.resolve();
  }
  return loadTXT(text, { isCurrent, resumePage });
}
