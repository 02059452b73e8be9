#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavro {

class WebWindow;

// Serves the interface from the asset table on the application's own scheme, and the byte transfers
// of the call channel under "/__ipc/".
void register_asset_scheme(WebKitWebContext *context, WebWindow &window);

} // namespace tavro
