// The path group: the base folders of this user and this application, and path operations on text
// alone (no file is touched).
#include "application.hpp"
#include "core_services.hpp"
#include "lib/core/base_directories.hpp"
#include "lib/core/path_text.hpp"
#include "lib/core/service_requests.hpp"

#include <cstdlib>
#include <glib.h>
#include <unistd.h>

namespace tavro {
namespace {

// GLib returns null for a folder the user has not set up. The string belongs to GLib, and the path
// takes a copy of it.
std::optional<std::filesystem::path> special_folder(GUserDirectory which) {
  const char *folder = g_get_user_special_dir(which);
  return folder && *folder ? std::optional<std::filesystem::path>(folder) : std::nullopt;
}

// Linux keeps a link to the running program at /proc/self/exe. If it cannot be read the result is
// an empty path, not an error.
std::filesystem::path executable_folder() {
  std::error_code error;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : executable.parent_path();
}

// The user's folders as the desktop sets them. The data, configuration and cache folders follow the
// same rule as the application's own (an XDG variable counts when it holds an absolute path), so that
// "appData" is always "data" joined with the identifier.
UserFolders user_folders(const AppPaths &app) {
  UserFolders user;
  user.home = g_get_home_dir();
  // Going one level up drops the application's own part: /home/u/.local/share/app gives
  // /home/u/.local/share.
  user.data = app.data_dir.parent_path();
  user.config = app.config_dir.parent_path();
  user.cache = app.cache_dir.parent_path();
  user.temp = g_get_tmp_dir();
  // Unset, empty or relative values leave the runtime folder without a value; no other folder
  // takes its place.
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
    user.runtime = runtime;
  user.executable = executable_folder();
  user.desktop = special_folder(G_USER_DIRECTORY_DESKTOP);
  user.document = special_folder(G_USER_DIRECTORY_DOCUMENTS);
  user.download = special_folder(G_USER_DIRECTORY_DOWNLOAD);
  user.music = special_folder(G_USER_DIRECTORY_MUSIC);
  user.picture = special_folder(G_USER_DIRECTORY_PICTURES);
  user.public_share = special_folder(G_USER_DIRECTORY_PUBLIC_SHARE);
  user.template_ = special_folder(G_USER_DIRECTORY_TEMPLATES);
  user.video = special_folder(G_USER_DIRECTORY_VIDEOS);
  return user;
}

// The current folder can be unreadable, for instance after it was deleted. Falling back to "/"
// still gives resolve an absolute starting point.
std::string working_folder() {
  std::error_code error;
  const auto folder = std::filesystem::current_path(error);
  return error ? std::string("/") : folder.string();
}

Result<CommandValue> text_answer(std::string text) {
  return CommandValue(Json(std::move(text)));
}

// Answers path calls in two steps: call makes sure the user's folders are known, then answer picks
// the operation and returns a value or an error, which call sends as the single reply.
class PathService : public BridgeService {
public:
  std::string_view name() const override { return "path"; }

  void call(Application &app, ServiceCall call) override {
    // Filled on the first call of any operation, so later changes to the environment or the user's
    // folders are not seen.
    if (!user_)
      user_ = user_folders(app.paths());
    call.reply(answer(app.paths(), call.operation, call.args));
  }

private:
  // Reads user_ without a test, so it may run only after call has filled it. The operations are
  // sorted by the arguments they take: a directory name, a list of paths, or one path.
  Result<CommandValue> answer(const AppPaths &paths, const std::string &operation, const Json &args) const {
    const ServiceOptions options("path." + operation, args);
    if (operation == "resolve_directory") {
      auto name = options.required_text("directory");
      if (!name.ok())
        return fail(name.error());
      auto relative = options.text("path");
      if (!relative.ok())
        return fail(relative.error());
      // The named folder is found first, then the relative path is applied to it; either step can
      // refuse, and its error goes to the page.
      auto folder = base_directory(name.value(), *user_, paths);
      if (!folder.ok())
        return fail(folder.error());
      auto inside = path_text::inside(folder.value().string(), relative.value());
      if (!inside.ok())
        return fail(inside.error());
      return text_answer(inside.value());
    }
    // Both take a list, but only resolve looks at the process's working folder; join uses the
    // given parts alone.
    if (operation == "resolve" || operation == "join") {
      auto parts = options.text_list("paths");
      if (!parts.ok())
        return fail(parts.error());
      return text_answer(operation == "join" ? path_text::join(parts.value())
                                             : path_text::resolve(parts.value(), working_folder()));
    }
    // From here on each operation needs "path". An unknown operation without one is therefore
    // refused for the missing argument, before its name is judged.
    auto path = options.required_text("path");
    if (!path.ok())
      return fail(path.error());
    if (operation == "normalize")
      return text_answer(path_text::normalize(path.value()));
    if (operation == "dirname")
      return text_answer(path_text::dirname(path.value()));
    if (operation == "basename") {
      auto suffix = options.text("ext");
      if (!suffix.ok())
        return fail(suffix.error());
      return text_answer(path_text::basename(path.value(), suffix.value()));
    }
    if (operation == "extname")
      return text_answer(path_text::extname(path.value()));
    // The one answer here that is a JSON boolean and not a text.
    if (operation == "is_absolute")
      return CommandValue(Json(path_text::is_absolute(path.value())));
    return fail("The path group has no operation " + operation);
  }

  std::optional<UserFolders> user_; // read once, on the GUI thread
};

} // namespace

std::unique_ptr<BridgeService> make_path_service() {
  return std::make_unique<PathService>();
}

} // namespace tavro
