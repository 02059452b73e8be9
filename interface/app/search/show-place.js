// Going to a place in the book's whole text from a list of hits: the page that shows it, and there
// the very occurrence marked apart from the others, told by the text around it.

import { state } from '../shell/state.js';
import { goToPage } from '../reader/navigation-ui.js';
import { passageAround, revealHitWhenDrawn, sameBookAsNow } from './reveal-hit.js';

/** Goes to `page`, the page that shows [at, end) of the whole text, and marks that occurrence there. */
export function showPlace(at, end, page) {
  const text = state.fullText;
  const isCurrent = sameBookAsNow();
  goToPage(page);
  return revealHitWhenDrawn({ needle: text.slice(at, end), passage: passageAround(text, at, end), page, isCurrent });
}
