// The window and web view a core call names by its `label` ("main" when absent), for the window and
// web-view groups.
#pragma once

#include "application.hpp"
#include "lib/core/service_requests.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>

namespace tavro {

// The window "main" when `label` names it (or is absent) and it is open; otherwise why not.
inline Result<WebWindow *> labelled_window(Application &app, const ServiceOptions &options,
                                           const char *what) {
  auto label = options.text("label", app.context().window.label);
  if (!label.ok())
    return fail(label.error());
  WebWindow *window = app.window();
  if (label.value() != app.context().window.label || !window || !window->toplevel())
    return fail("There is no " + std::string(what) + " labelled \"" + label.value() + "\"");
  return window;
}

// Logical pixels as the device's own, which the positions and sizes are given in.
inline Json physical_point(int x, int y, int scale) {
  return Json{{"x", x * scale}, {"y", y * scale}};
}
inline Json physical_size(int width, int height, int scale) {
  return Json{{"width", width * scale}, {"height", height * scale}};
}

} // namespace tavro
