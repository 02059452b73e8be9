// The organising operations re-render the library window after a change without waiting for it;
// the window's render is handed in by the view's set-up, so these modules need not import it.

let render = async () => {};

export function setOrganiserRefresh(renderWindow) {
  render = renderWindow;
}

/** Starts a render of the library window; its failure is only logged. */
export function refreshLibraryWindow() {
  try {
    Promise.resolve(render()).catch((err) => console.warn('library render failed:', err));
  } catch (err) {
    console.warn('library render failed:', err);
  }
}
