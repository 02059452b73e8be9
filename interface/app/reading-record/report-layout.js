// The page layout shared by the two PDF reports: A4 in millimetres, the light theme's palette, the
// first page's header, section headings, bars, chips, the page-break rule, the row of four figure
// boxes, the footers, and the frame that turns a report's content into a download. Text is drawn in
// Helvetica when all of a report's text fits WinAnsi, else in the bundled serif (see pdf-fonts.js),
// so a title in Greek or the "→" before a note shows as written.
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { offerDownload } from '../shell/download.js';
import { libGetAll } from '../library/db.js';
import { pdfTextFonts } from './pdf-fonts.js';

export const PAGE_W = 210;
export const MARGIN = 14;
export const CONTENT_W = PAGE_W - 2 * MARGIN;
export const BREAK_AFTER_Y = 270;
export const CONTENT_TOP = 52;
export const AFTER_FIGURES_Y = 76;

export const PALETTE = Object.freeze({
  ink: [26, 24, 20],
  quote: [61, 58, 52],
  faint: [155, 152, 146],
  paper: [250, 248, 244],
  box: [242, 239, 233],
  rule: [232, 228, 220],
  gold: [184, 134, 11],
  teal: [42, 125, 111],
  white: [255, 255, 255],
});

/** The light tint of a colour for chip and badge backgrounds; a channel never passes 255. */
export function tint([r, g, b]) {
  return [r, g, b].map((c) => Math.min(255, Math.round(c * 0.15 + 235)));
}

/** The PDF writer's document class. */
export async function ensureJsPDF() {
  const libraries = (await globalThis.librariesReady?.()) ?? {};
  const jsPDF = libraries.jspdf?.jsPDF ?? globalThis.jspdf?.jsPDF ?? globalThis.window?.jspdf?.jsPDF;
  if (typeof jsPDF !== 'function') throw new Error('the PDF writer is not available');
  return jsPDF;
}

/**
 * A jsPDF document seen through the report's fonts: `setFont` takes only the style, and every text
 * is made drawable in the chosen face before it is measured, wrapped or set. The embedded serif has
 * no italic face, so italic text is set upright in it.
 */
export class ReportDoc {
  constructor(doc, fonts) {
    this.doc = doc;
    this.fonts = fonts;
    this.style = 'normal';
  }

  clean(text) {
    return this.fonts.clean(String(text ?? ''), this.style);
  }

  setFont(style) {
    this.style = style;
    const face = this.fonts.embedded && style === 'italic' ? 'normal' : style;
    this.doc.setFont(this.fonts.family, face);
  }

  setFontSize(size) {
    this.doc.setFontSize(size);
  }

  setTextColor(rgb) {
    this.doc.setTextColor(...rgb);
  }

  setFillColor(rgb) {
    this.doc.setFillColor(...rgb);
  }

  setDrawColor(rgb) {
    this.doc.setDrawColor(...rgb);
  }

  setLineWidth(width) {
    this.doc.setLineWidth(width);
  }

  rect(x, y, w, h) {
    this.doc.rect(x, y, w, h, 'F');
  }

  roundedRect(x, y, w, h, r) {
    this.doc.roundedRect(x, y, w, h, r, r, 'F');
  }

  line(x1, y1, x2, y2) {
    this.doc.line(x1, y1, x2, y2);
  }

  text(text, x, y, options) {
    const value = Array.isArray(text) ? text.map((line) => this.clean(line)) : this.clean(text);
    this.doc.text(value, x, y, options);
  }

  getTextWidth(text) {
    return this.doc.getTextWidth(this.clean(text));
  }

  splitTextToSize(text, width) {
    return this.doc.splitTextToSize(this.clean(text), width);
  }

  addImage(data, format, x, y, w, h) {
    this.doc.addImage(data, format, x, y, w, h);
  }

  addPage() {
    this.doc.addPage();
  }

  setPage(n) {
    this.doc.setPage(n);
  }

  pageCount() {
    return this.doc.getNumberOfPages();
  }
}

/** Today's date as the header shows it, for example "14 December 2026". */
export function headerDate(now = new Date()) {
  return now.toLocaleDateString('en-AU', { day: 'numeric', month: 'long', year: 'numeric' });
}

/** The first page's header; content begins at y 52. */
export function pdfHeader(doc, title, subtitle, pageW = PAGE_W, now = new Date()) {
  doc.setFillColor(PALETTE.gold);
  doc.rect(0, 0, pageW, 18);
  doc.setFont('bold');
  doc.setFontSize(11);
  doc.setTextColor(PALETTE.white);
  doc.text('TAVRO READER', MARGIN, 12);
  doc.setFont('normal');
  doc.setFontSize(9);
  doc.text(headerDate(now), pageW - MARGIN, 12, { align: 'right' });
  doc.setFillColor(PALETTE.paper);
  doc.rect(0, 18, pageW, 28);
  doc.setFont('bold');
  doc.setFontSize(20);
  doc.setTextColor(PALETTE.ink);
  doc.text(title, MARGIN, 33);
  doc.setFont('normal');
  doc.setFontSize(9);
  doc.setTextColor(PALETTE.faint);
  doc.text(subtitle, MARGIN, 41);
  doc.setDrawColor(PALETTE.gold);
  doc.setLineWidth(0.5);
  doc.line(MARGIN, 45, pageW - MARGIN, 45);
  return CONTENT_TOP;
}

/** A section heading at y; returns the cursor for the first line under it (still bold). */
export function pdfSection(doc, label, y, pageW = PAGE_W) {
  const text = String(label).toUpperCase();
  doc.setFont('bold');
  doc.setFontSize(8);
  doc.setTextColor(PALETTE.faint);
  doc.text(text, MARGIN, y);
  doc.setDrawColor(PALETTE.rule);
  doc.setLineWidth(0.3);
  doc.line(MARGIN + doc.getTextWidth(text) + 3, y - 0.5, pageW - MARGIN, y - 0.5);
  return y + 7;
}

/** A horizontal bar: the track, then any positive value at least as a dot of the bar's height. */
export function pdfBar(doc, x, y, w, h, pct, fill = PALETTE.gold, track = PALETTE.rule) {
  doc.setFillColor(track);
  doc.roundedRect(x, y, w, h, h / 2);
  if (pct > 0) {
    doc.setFillColor(fill);
    doc.roundedRect(x, y, Math.max(w * pct, h), h, h / 2);
  }
}

/** A rounded label in the tint of `color`; returns the horizontal advance. */
export function pdfChip(doc, x, y, label, color = PALETTE.teal) {
  doc.setFontSize(7);
  const width = doc.getTextWidth(label);
  doc.setFillColor(tint(color));
  doc.roundedRect(x, y - 3.5, width + 6, 5.5, 2);
  doc.setTextColor(color);
  doc.text(label, x + 3, y);
  doc.setTextColor(PALETTE.ink);
  return width + 8;
}

/** The page-break rule: past y 270, a new page (without header) and the cursor at `margin`. */
export function pdfNewPage(doc, yRef, margin = 20) {
  if (yRef.y > BREAK_AFTER_Y) {
    doc.addPage();
    yRef.y = margin;
  }
}

/** The row of four figure boxes at y 52: [{ label, value }]. Returns the next cursor, 76. */
export function pdfFigureBoxes(doc, figures) {
  const pitch = CONTENT_W / 4;
  figures.slice(0, 4).forEach(({ label, value }, i) => {
    const x = MARGIN + i * pitch;
    doc.setFillColor(PALETTE.box);
    doc.roundedRect(x, CONTENT_TOP, 42.5, 18, 2);
    doc.setFont('bold');
    doc.setFontSize(16);
    doc.setTextColor(PALETTE.gold);
    doc.text(String(value), x + 21.25, CONTENT_TOP + 9, { align: 'center' });
    doc.setFont('normal');
    doc.setFontSize(6.5);
    doc.setTextColor(PALETTE.faint);
    doc.text(String(label).toUpperCase(), x + 21.25, CONTENT_TOP + 14, { align: 'center' });
  });
  return AFTER_FIGURES_Y;
}

/** "Page n of m  ·  Generated by Tavro Reader" on every page, in the style last set. */
export function pdfFooters(doc) {
  const pages = doc.pageCount();
  for (let page = 1; page <= pages; page += 1) {
    doc.setPage(page);
    doc.setFontSize(7);
    doc.setTextColor(PALETTE.faint);
    doc.text(`Page ${page} of ${pages}  ·  Generated by Tavro Reader`, PAGE_W / 2, 290, { align: 'center' });
  }
}

/** The texts every report draws besides its content, for the font choice. */
const FRAME_TEXTS = ['TAVRO READER', 'Page 1 of 1  ·  Generated by Tavro Reader'];

/**
 * Builds one report's PDF and returns its bytes, or null when there is nothing to report.
 * `report`: { title, subtitle(content), prepare(records, deps) → content or null, texts(content) →
 * every text the content draws, draw(doc, content, deps) }.
 */
export async function buildReportPdf(report, records, deps = {}) {
  const content = await report.prepare(records, deps);
  if (!content) return null;
  const JsPDF = deps.jsPDF ?? (await ensureJsPDF());
  const pdf = new JsPDF({ unit: 'mm', format: 'a4' });
  const subtitle = report.subtitle(content);
  const texts = [report.title, subtitle, ...FRAME_TEXTS, ...report.texts(content)];
  const fonts = await pdfTextFonts(pdf, texts, { builtInFamily: 'helvetica', ...(deps.loadFonts ? { loadFonts: deps.loadFonts } : {}) });
  const doc = new ReportDoc(pdf, fonts);
  pdfHeader(doc, report.title, subtitle, PAGE_W, deps.now ?? new Date());
  report.draw(doc, content, deps);
  pdfFooters(doc);
  return new Uint8Array(pdf.output('arraybuffer'));
}

/**
 * The report frame: the start notice, the library read, the report's own "nothing to report" test,
 * the document offered as a download, the success notice; any failure ends in "Report error: …"
 * and offers nothing. Resolves to whether a file was offered.
 */
export async function runReport(report, deps = {}) {
  notify(report.startNotice);
  try {
    const records = (await (deps.readLibrary ?? libGetAll)()) ?? [];
    const bytes = await buildReportPdf(report, records, deps);
    if (!bytes) {
      notify(report.emptyNotice);
      return false;
    }
    (deps.save ?? offerDownload)(new Blob([bytes], { type: 'application/pdf' }), report.fileName, 'application/pdf');
    notify(report.successNotice);
    return true;
  } catch (err) {
    console.error('the report could not be made:', err);
    notify(`Report error: ${sanitizeErrMsg(err?.message ?? err)}`);
    return false;
  }
}
