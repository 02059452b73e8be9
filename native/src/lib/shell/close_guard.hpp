// Closing the window while the page holds changes it could not store (a full disk) would lose them:
// the desktop's own question comes first, and the window stays open unless the user closes anyway.
#pragma once

typedef struct _GtkWidget GtkWidget;

namespace tavro {

class WaitingWrites;

// Asks before `window` closes whenever `waiting` lists changes; `waiting` outlives the window.
void install_close_guard(GtkWidget *window, const WaitingWrites &waiting);

} // namespace tavro
