/*
 * Shows a file by asking the file manager over the session bus, and on any failure there opens the
 * parent folder with the default application. Both calls are synchronous, so the caller waits, for
 * the bus call up to the given timeout. The bus error is dropped; only the folder's launch error
 * reaches the caller.
 */
#include "reveal_in_folder.hpp"

#include <algorithm>
#include <gio/gio.h>
#include <glib.h>

namespace tavro {
namespace {

constexpr const char *file_manager_name = "org.freedesktop.FileManager1";
constexpr const char *file_manager_path = "/org/freedesktop/FileManager1";

// The file manager's ShowItems: it opens the folder and selects the item. A bus without a file
// manager that can be started answers at once with an error.
Result<void> show_with_file_manager(const std::string &uri, std::chrono::milliseconds timeout) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus)
    return fail(error->message);
  // The "^as" format reads a C array up to its null pointer, so the closing nullptr is needed.
  const char *uris[] = {uri.c_str(), nullptr};
  g_autoptr(GVariant) answer =
      g_dbus_connection_call_sync(bus, file_manager_name, file_manager_path, file_manager_name, "ShowItems",
                                  g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                  static_cast<int>(std::max<long long>(timeout.count(), 1)), nullptr, &error);
  if (!answer)
    return fail(error->message);
  return {};
}

Result<void> open_folder(const std::filesystem::path &folder) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(file_uri(folder).c_str(), nullptr, &error))
    return fail(error ? error->message : "no application opens folders");
  return {};
}

} // namespace

std::string file_uri(const std::filesystem::path &path) {
  // GLib gives null for a path that is not absolute, which becomes an empty text here.
  g_autofree char *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  return uri ? uri : "";
}

Result<void> reveal_in_folder(const std::filesystem::path &path, std::chrono::milliseconds bus_timeout) {
  std::error_code error;
  if (!path.is_absolute() || !std::filesystem::exists(path, error))
    return fail("There is no file to show at " + path.string());
  if (show_with_file_manager(file_uri(path), bus_timeout).ok())
    return {};
  const Result<void> opened = open_folder(path.parent_path());
  if (!opened.ok())
    return fail("No file manager could show " + path.filename().string() + ": " + opened.error());
  return {};
}

} // namespace tavro
