// Owner types for GLib and GObject handles, so that no code releases a handle by hand.
#pragma once

#include <glib-object.h>
#include <memory>

namespace tavro {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object)
      g_object_unref(object);
  }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// Takes over a reference the caller already owns (a "transfer full" return value).
template <class T> GObjectPtr<T> adopt(T *object) {
  return GObjectPtr<T>(object);
}
// Adds a reference of our own to a borrowed object.
template <class T> GObjectPtr<T> retain(T *object) {
  return GObjectPtr<T>(object ? static_cast<T *>(g_object_ref(object)) : nullptr);
}

struct GErrorFree {
  void operator()(GError *error) const {
    if (error)
      g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes *bytes) const {
    if (bytes)
      g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

} // namespace tavro
