// One research card: title, authors-year-venue line, abstract, open-access badge, topics,
// citations, and the PDF, landing-page and heart buttons.
import { buildHeartBtn } from '../library-view/reading-list.js';
import { el, button } from './dom.js';
import {
  researchMetaLine,
  abstractText,
  oaBadge,
  topicChipText,
  citationText,
  pdfAddress,
  landingAddress,
  researchReadingListItem,
} from './research-format.js';
import { researchOpenPDF } from './downloads.js';
import { openWebPage } from './links.js';

export function buildResearchCard(entry, source, { openPdf = researchOpenPDF, openPage = openWebPage, heart = buildHeartBtn } = {}) {
  const card = el('div', 'research-card');
  card.append(el('div', 'research-title', entry.title));
  const meta = researchMetaLine(entry);
  if (meta) card.append(el('div', 'research-meta', meta));
  const abstract = abstractText(entry);
  if (abstract) card.append(el('div', 'research-abstract', abstract));

  const footer = el('div', 'research-footer');
  const badge = oaBadge(entry, source);
  footer.append(el('span', `research-oa-badge ${badge.className}`, badge.text));
  for (const topic of Array.isArray(entry.topics) ? entry.topics : []) footer.append(el('span', 'gb-subject-chip', topicChipText(topic)));
  if (Number(entry.cited) > 0) footer.append(el('span', 'research-cite', citationText(entry.cited)));
  card.append(footer);

  const actions = el('div', 'research-actions');
  const pdf = pdfAddress(entry);
  const landing = landingAddress(entry);
  if (pdf) actions.append(button('gb-btn primary', 'Open PDF', (btn) => openPdf(pdf, entry.title, btn, { paper: entry })));
  if (landing) actions.append(button('gb-btn', source === 'arxiv' ? 'arXiv page' : 'View paper', () => openPage(landing)));
  if (!pdf && !landing) actions.append(el('span', 'gb-note', 'No direct PDF available'));
  actions.append(heart(researchReadingListItem(entry, source)));
  card.append(actions);
  return card;
}
