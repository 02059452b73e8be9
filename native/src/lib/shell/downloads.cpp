/*
 * Gives each download of a web context a destination in the user's download folder, under a
 * cleaned name that is not yet taken.
 */
#include "downloads.hpp"

#include "lib/core/download_names.hpp"

#include <filesystem>
#include <glib.h>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

std::filesystem::path download_folder() {
  if (const char *folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD))
    return folder;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

gboolean on_decide_destination(WebKitDownload *download, gchar *suggested, gpointer) {
  const std::filesystem::path folder = download_folder();
  std::error_code ignored;
  // The error code keeps a failure from throwing through WebKit's C callback.
  std::filesystem::create_directories(folder, ignored);
  const auto path = unique_download_path(folder, safe_download_name(suggested ? suggested : ""));
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, path.c_str());
  // TRUE tells WebKit that the destination is settled here.
  return TRUE;
}

} // namespace

// Must run before a download starts, as only later ones are caught.
void install_downloads(WebKitWebContext *context) {
  g_signal_connect(
      context, "download-started", G_CALLBACK(+[](WebKitWebContext *, WebKitDownload *download, gpointer) {
        g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
      }),
      nullptr);
}

} // namespace tavro
