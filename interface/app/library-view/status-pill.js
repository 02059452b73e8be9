// The reading-status pill on a card and a list row. The menu that changes the status belongs to
// the reading-status settings; the pill only shows the status and hands its click on.

export const READ_STATUSES = Object.freeze(['want', 'reading', 'read']);

export const READ_STATUS_META = Object.freeze({
  want: Object.freeze({ icon: '📌', label: 'To read' }),
  reading: Object.freeze({ icon: '📖', label: 'Reading' }),
  read: Object.freeze({ icon: '✓', label: 'Read' }),
});

/** The pill's class suffix and text for a record's `readStatus` (any unknown value is "none"). */
export function statusPillParts(readStatus) {
  if (READ_STATUSES.includes(readStatus)) {
    const { icon, label } = READ_STATUS_META[readStatus];
    return { kind: readStatus, text: `${icon} ${label}` };
  }
  return { kind: 'none', text: '+ Tag' };
}

/** The pill element; `onChoose(bookId, event)` runs on its click, which never reaches the card. */
export function buildStatusPill(record, onChoose) {
  const { kind, text } = statusPillParts(record?.readStatus);
  const pill = document.createElement('button');
  pill.type = 'button';
  pill.className = `lib-status-pill lib-status-${kind}`;
  pill.textContent = text;
  pill.title = 'Reading status — click to choose';
  pill.dataset.bookId = record?.id ?? '';
  pill.addEventListener('click', (event) => {
    event.stopPropagation();
    if (typeof onChoose === 'function') onChoose(pill.dataset.bookId, event);
  });
  return pill;
}
