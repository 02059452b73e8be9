#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavro {

// Saves downloads the page offers through a link into the user's download folder, never replacing
// an existing file.
void install_downloads(WebKitWebContext *context);

} // namespace tavro
