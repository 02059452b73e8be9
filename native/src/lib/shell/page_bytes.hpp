// The fast byte path between the page and the host: a small extension loaded into the web engine's
// page process hands byte buffers over as anonymous memory files (see src/webext). This side loads
// the extension and answers its messages; without the extension the page falls back to request
// bodies on the application's own scheme.
#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavro {

class WebWindow;

// Names the extension's folder (beside the executable) before the first page process starts.
void install_page_bytes_extension(WebKitWebContext *context);
// Answers the extension's messages for the window's view.
void connect_page_bytes(WebWindow &window);

} // namespace tavro
