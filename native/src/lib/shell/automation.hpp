#pragma once

typedef struct _WebKitWebContext WebKitWebContext;

namespace tavro {

class WebWindow;

// Lets WebKitWebDriver drive the window; only when the program was started with --automation.
void allow_automation(WebKitWebContext *context, WebWindow &window);

} // namespace tavro
