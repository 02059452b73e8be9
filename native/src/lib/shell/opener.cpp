/*
 * Asks GIO to launch the default handler for a URI and turns its GError into a failed Result.
 */
#include "opener.hpp"

#include "gobject_ptr.hpp"

#include <gio/gio.h>

namespace tavro {

Result<void> open_with_desktop(const std::string &uri) {
  GError *raw_error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    return fail(error ? error->message : "could not open " + uri);
  }
  return {};
}

} // namespace tavro
