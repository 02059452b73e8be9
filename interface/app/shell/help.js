// The help and format guide dialog. Its content is in the page; it closes only by its buttons.

function helpModal() {
  return document.getElementById('tavro-help-modal');
}

export function openTavroHelp() {
  helpModal()?.classList.add('open');
}

export function closeTavroHelp() {
  helpModal()?.classList.remove('open');
}
