// The texts a card and a list row derive from a record: progress, type, storage badge, size and
// the relative time of the last opening. Pure functions, so the cards stay plain DOM glue.

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const MIB = 1048576;

/** Rounded percentage of `lastPage` over `totalPages`; 0 without a page count; never capped. */
export function progressPercent(record) {
  const total = Number(record?.totalPages) || 0;
  if (total <= 0) return 0;
  return Math.round(((Number(record.lastPage) || 0) / total) * 100);
}

export function gridProgressText(percent) {
  return percent === 0 ? 'not started' : `${percent}% read`;
}

export function listProgressText(percent) {
  return percent === 0 ? '—' : `${percent}%`;
}

/** Bar width: the percentage, kept inside the bar. */
export function progressBarWidth(percent) {
  return `${Math.max(0, Math.min(100, percent))}%`;
}

/** {label, className} of the type badge; a record without a type counts as PDF. */
export function typeBadge(record) {
  const type = typeof record?.fileType === 'string' && record.fileType ? record.fileType.toLowerCase() : 'pdf';
  // Only a plain word becomes part of the class, so a strange stored type cannot add classes.
  return { label: type.toUpperCase(), className: /^[a-z0-9]+$/.test(type) ? `lib-badge-${type}` : 'lib-badge-other' };
}

/** The storage badge of a grid card: {text, kind}. */
export function storageBadge(record, sessionCache) {
  if (!record?.needsReopen) return { text: '💾 SAVED', kind: 'saved' };
  if (sessionCache?.has?.(record.id)) return { text: '✓ SESSION', kind: 'session' };
  return { text: '📂 SELECT FILE', kind: 'select' };
}

/** "12.3 MB · 45,678 words" part of a list row, after the time. */
export function listMetaText(record, locale = undefined) {
  const size = `${((Number(record?.size) || 0) / MIB).toFixed(1)} MB`;
  const words = Number(record?.wordCount) || 0;
  return words > 0 ? `${size} · ${words.toLocaleString(locale)} words` : size;
}

/** Relative time of `ts` (ms since the epoch): "just now", "5m ago", "3h ago", "2d ago", "Mar 5". */
export function timeAgo(ts, now = Date.now()) {
  const s = Math.floor((now - Number(ts || 0)) / 1000);
  if (s < 60) return 'just now';
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  if (s < 604800) return `${Math.floor(s / 86400)}d ago`;
  const date = new Date(Number(ts || 0));
  return `${MONTHS[date.getMonth()]} ${date.getDate()}`;
}

/**
 * Which cover a card shows: {kind: "custom" | "real" | "art" | "stored" | "placeholder", src}.
 * A custom cover always wins; the cover mode picks between the file's cover and generated art.
 */
// A record read without its images (see libGetAllSummaries) says which it has; the choice then
// names the field to read later (`unread`) instead of a source.
function hasCover(record, field) {
  return Boolean(record?.[field] || record?.coversUnread?.[field]);
}

function coverOf(record, kind, field) {
  return record[field] ? { kind, src: record[field] } : { kind, src: null, unread: field };
}

export function gridCoverChoice(record, coverMode) {
  if (hasCover(record, 'customCover')) return coverOf(record, 'custom', 'customCover');
  if (coverMode === 'real' && hasCover(record, 'cover')) return coverOf(record, 'real', 'cover');
  if (coverMode === 'art') return { kind: 'art', src: null };
  if (hasCover(record, 'cover')) return coverOf(record, 'stored', 'cover');
  return { kind: 'placeholder', src: null };
}

/** The list row's order: custom cover, generated art in "art" mode, else the stored cover. */
export function listCoverChoice(record, coverMode) {
  if (hasCover(record, 'customCover')) return coverOf(record, 'custom', 'customCover');
  if (coverMode === 'art') return { kind: 'art', src: null };
  if (hasCover(record, 'cover')) return coverOf(record, 'stored', 'cover');
  return { kind: 'placeholder', src: null };
}
