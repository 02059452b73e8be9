// The panel's canvas drawings: the chapter chart of the Overview, the sentiment arc of the Themes
// tab and the small sparklines. Colours come from the theme's variables at drawing time, so a
// redraw after a theme change picks up the new palette.
import { state } from '../shell/state.js';

const DEFAULT_WIDTH = 276;
const byId = (id) => document.getElementById(id);

/** The resolved value of a theme variable such as `--gold`, or the fallback when it is empty. */
export function themeColor(name, fallback = '') {
  const root = document.documentElement;
  const value = root && globalThis.getComputedStyle ? getComputedStyle(root).getPropertyValue(name).trim() : '';
  return value || fallback;
}

// Sizes the drawing buffer for sharp lines on dense screens; null when the canvas cannot draw.
// The drawings are small and drawn once: a canvas kept in memory costs nothing to start, where the
// first accelerated one made the web view set up its graphics context, holding the page for about
// half a second just as a book's first page was coming up.
function prepareCanvas(canvas, width, height) {
  const ctx = canvas.getContext?.('2d', { willReadFrequently: true });
  if (!ctx) return null;
  const ratio = globalThis.devicePixelRatio || 1;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  canvas.style.height = `${height}px`;
  ctx.setTransform?.(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, width, height);
  return ctx;
}

const shownWidth = (canvas) => canvas.clientWidth || canvas.getBoundingClientRect?.().width || DEFAULT_WIDTH;

function setShown(canvas, shown) {
  canvas.style.display = shown ? '' : 'none';
}

export function renderChapterChart() {
  const canvas = byId('chapter-chart');
  const chapters = state.nlp?.chapterNLP;
  if (!canvas || !Array.isArray(chapters)) return;
  if (chapters.length < 2) {
    setShown(canvas, false);
    return;
  }
  setShown(canvas, true);
  const width = shownWidth(canvas);
  const height = 120;
  const ctx = prepareCanvas(canvas, width, height);
  if (!ctx) return;
  const m = { top: 10, right: 10, bottom: 20, left: 30 };
  const plotW = width - m.left - m.right;
  const plotH = height - m.top - m.bottom;
  const ink4 = themeColor('--ink4', '#9b9892');

  ctx.lineWidth = 0.5;
  ctx.strokeStyle = themeColor('--paper3', '#e8e4dc');
  ctx.font = '9px sans-serif';
  ctx.fillStyle = ink4;
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  for (const pct of [0, 25, 50, 75, 100]) {
    const y = m.top + plotH * (1 - pct / 100);
    ctx.beginPath();
    ctx.moveTo(m.left, y);
    ctx.lineTo(m.left + plotW, y);
    ctx.stroke();
    ctx.fillText(`${pct}%`, m.left - 4, y);
  }

  const x = (i) => m.left + (i / (chapters.length - 1)) * plotW;
  const y = (value) => m.top + plotH * (1 - value);
  const gold = themeColor('--gold', '#b8860b');
  const teal = themeColor('--teal', '#2a7d6f');
  const series = [
    { color: gold, values: chapters.map((c) => Number(c.ld) || 0) },
    { color: teal, values: chapters.map((c) => Math.min(Number(c.ttr) || 0, 1)) },
  ];
  for (const { color, values } of series) {
    ctx.strokeStyle = color;
    ctx.fillStyle = color;
    ctx.lineWidth = 1.5;
    ctx.lineJoin = 'round';
    ctx.beginPath();
    values.forEach((v, i) => (i === 0 ? ctx.moveTo(x(i), y(v)) : ctx.lineTo(x(i), y(v))));
    ctx.stroke();
    values.forEach((v, i) => {
      ctx.beginPath();
      ctx.arc(x(i), y(v), 2.5, 0, Math.PI * 2);
      ctx.fill();
    });
  }

  // Legend in the bottom margin.
  const legendY = height - 8;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.font = '9px sans-serif';
  [
    { color: gold, label: 'LD', left: m.left },
    { color: teal, label: 'TTR', left: m.left + 36 },
  ].forEach(({ color, label, left }) => {
    ctx.fillStyle = color;
    ctx.fillRect(left, legendY - 3, 10, 6);
    ctx.fillStyle = ink4;
    ctx.fillText(label, left + 13, legendY);
  });
}

export function renderSentimentChart() {
  const canvas = byId('sentiment-chart');
  const arc = state.nlp?.sentimentArc;
  if (!canvas || !Array.isArray(arc)) return;
  if (arc.length < 2) {
    setShown(canvas, false);
    return;
  }
  setShown(canvas, true);
  const width = shownWidth(canvas);
  const height = 100;
  const ctx = prepareCanvas(canvas, width, height);
  if (!ctx) return;
  const m = { top: 12, right: 8, bottom: 20, left: 28 };
  const plotW = width - m.left - m.right;
  const half = (height - m.top - m.bottom) / 2;
  const mid = m.top + half;
  const ink4 = themeColor('--ink4', '#9b9892');

  ctx.save();
  ctx.setLineDash?.([3, 3]);
  ctx.lineWidth = 0.5;
  ctx.strokeStyle = themeColor('--paper3', '#e8e4dc');
  ctx.beginPath();
  ctx.moveTo(m.left, mid);
  ctx.lineTo(m.left + plotW, mid);
  ctx.stroke();
  ctx.restore();
  ctx.font = '9px sans-serif';
  ctx.fillStyle = ink4;
  ctx.textAlign = 'right';
  ctx.textBaseline = 'top';
  ctx.fillText('+', m.left - 3, m.top);
  ctx.textBaseline = 'bottom';
  ctx.fillText('\u2212', m.left - 3, height - m.bottom);

  const points = arc.map((p, i) => ({
    x: m.left + (i / (arc.length - 1)) * plotW,
    y: mid - (Number(p?.score) || 0) * half,
  }));
  for (let i = 0; i < points.length - 1; i += 1) {
    const a = points[i];
    const b = points[i + 1];
    const top = Math.min(a.y, b.y);
    ctx.fillStyle = (a.y + b.y) / 2 < mid ? 'rgba(42, 125, 111, 0.15)' : 'rgba(155, 58, 74, 0.15)';
    ctx.fillRect(a.x, top, b.x - a.x, Math.abs(a.y - b.y) + 1);
  }
  ctx.strokeStyle = themeColor('--gold', '#b8860b');
  ctx.lineWidth = 1.5;
  ctx.lineJoin = 'round';
  ctx.beginPath();
  points.forEach((p, i) => (i === 0 ? ctx.moveTo(p.x, p.y) : ctx.lineTo(p.x, p.y)));
  ctx.stroke();

  const every = Math.max(1, Math.floor(arc.length / 6));
  ctx.font = '8px sans-serif';
  ctx.fillStyle = ink4;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'bottom';
  for (let i = 0; i < arc.length; i += every) {
    const title = arc[i]?.title;
    if (title) ctx.fillText(String(title).slice(0, 12), points[i].x, height - 2);
  }
}

/**
 * A 40 × 16 chart of `data`: a line scaled to `maxVOrColor` (or the largest value) when that is a
 * number or absent, bars in that colour when it is a colour string.
 */
export function drawSparkline(canvas, data, maxVOrColor) {
  if (!canvas || !Array.isArray(data)) return;
  const width = 40;
  const height = 16;
  const values = data.map((v) => Number(v) || 0);
  const ctx = prepareCanvas(canvas, width, height);
  if (!ctx) return;
  canvas.style.width = `${width}px`;
  if (typeof maxVOrColor === 'string') {
    if (values.length === 0) return;
    const top = Math.max(1, ...values);
    const barW = width / values.length;
    ctx.fillStyle = maxVOrColor;
    values.forEach((v, i) => {
      const h = (v / top) * (height - 2);
      ctx.fillRect(i * barW, height - h, Math.max(1, barW - 1), h);
    });
    return;
  }
  if (values.length < 2) return;
  const top = Math.max(1, Number(maxVOrColor) || Math.max(...values));
  ctx.strokeStyle = themeColor('--gold', '#b8860b');
  ctx.lineWidth = 1;
  ctx.beginPath();
  values.forEach((v, i) => {
    const px = (i / (values.length - 1)) * width;
    const py = height - (v / top) * 14 - 1;
    if (i === 0) ctx.moveTo(px, py);
    else ctx.lineTo(px, py);
  });
  ctx.stroke();
}
