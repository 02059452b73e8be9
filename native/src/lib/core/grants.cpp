#include "grants.hpp"

#include <algorithm>
#include <initializer_list>

namespace tavro {
namespace {

// How a granted operation's arguments are bounded.
enum class Scope {
  none,       // nothing to check
  fetch_url,  // "url": http or https
  open_url,   // "url": http, https, mailto or tel
  local_path, // "path": an absolute path (any path may be read)
};

struct Grant {
  std::string_view service;
  std::string_view operation;
  Scope scope = Scope::none;
};

// The resolved capability of the window "main", by service. Everything else is refused: among the
// operations of the services the page uses, the dialog's own ask and confirm, every file operation that
// writes, creates, copies, renames, removes, truncates, watches, opens a handle or reads metadata,
// opening a local path with the desktop, every window operation that moves, resizes, changes state,
// creates, closes, hides or shows, and the whole log service.
constexpr Grant grants[] = {
    // app (8)
    {"app", "name"},
    {"app", "version"},
    {"app", "identifier"},
    {"app", "bundle_type"},
    {"app", "shell_version"},
    {"app", "supports_multiple_windows"},
    {"app", "register_listener"},
    {"app", "remove_listener"},
    // event (4)
    {"event", "listen"},
    {"event", "unlisten"},
    {"event", "emit"},
    {"event", "emit_to"},
    // image (5)
    {"image", "new"},
    {"image", "from_bytes"},
    {"image", "from_path"},
    {"image", "rgba"},
    {"image", "size"},
    // menu (22)
    {"menu", "new"},
    {"menu", "create_default"},
    {"menu", "append"},
    {"menu", "prepend"},
    {"menu", "insert"},
    {"menu", "remove"},
    {"menu", "remove_at"},
    {"menu", "items"},
    {"menu", "get"},
    {"menu", "text"},
    {"menu", "set_text"},
    {"menu", "is_checked"},
    {"menu", "set_checked"},
    {"menu", "is_enabled"},
    {"menu", "set_enabled"},
    {"menu", "set_icon"},
    {"menu", "set_accelerator"},
    {"menu", "popup"},
    {"menu", "set_as_app_menu"},
    {"menu", "set_as_window_menu"},
    {"menu", "set_as_help_menu"},
    {"menu", "set_as_windows_menu"},
    // path (8)
    {"path", "resolve_directory"},
    {"path", "resolve"},
    {"path", "normalize"},
    {"path", "join"},
    {"path", "dirname"},
    {"path", "basename"},
    {"path", "extname"},
    {"path", "is_absolute"},
    // resources (1)
    {"resources", "close"},
    // tray (12)
    {"tray", "new"},
    {"tray", "get_by_id"},
    {"tray", "remove_by_id"},
    {"tray", "set_icon"},
    {"tray", "set_icon_as_template"},
    {"tray", "set_icon_with_template_flag"},
    {"tray", "set_menu"},
    {"tray", "set_show_menu_on_left_click"},
    {"tray", "set_temp_dir_path"},
    {"tray", "set_title"},
    {"tray", "set_tooltip"},
    {"tray", "set_visible"},
    // webview (4)
    {"webview", "get_all"},
    {"webview", "position"},
    {"webview", "size"},
    {"webview", "toggle_devtools"},
    // window (28): read-only queries, plus toggling maximisation
    {"window", "title"},
    {"window", "theme"},
    {"window", "scale_factor"},
    {"window", "inner_position"},
    {"window", "outer_position"},
    {"window", "inner_size"},
    {"window", "outer_size"},
    {"window", "current_monitor"},
    {"window", "primary_monitor"},
    {"window", "available_monitors"},
    {"window", "monitor_from_point"},
    {"window", "cursor_position"},
    {"window", "get_all_windows"},
    {"window", "activity_name"},
    {"window", "scene_identifier"},
    {"window", "is_always_on_top"},
    {"window", "is_closable"},
    {"window", "is_decorated"},
    {"window", "is_enabled"},
    {"window", "is_focused"},
    {"window", "is_fullscreen"},
    {"window", "is_maximizable"},
    {"window", "is_maximized"},
    {"window", "is_minimizable"},
    {"window", "is_minimized"},
    {"window", "is_resizable"},
    {"window", "is_visible"},
    {"window", "toggle_maximize"},
    // secret (3): the desktop keyring, for the cloud accounts' tokens
    {"secret", "get"},
    {"secret", "set"},
    {"secret", "delete"},
    // dialog (3)
    {"dialog", "message"},
    {"dialog", "open"},
    {"dialog", "save"},
    // fs (7): reading only
    {"fs", "exists", Scope::local_path},
    {"fs", "mkdir", Scope::local_path},
    {"fs", "read_dir", Scope::local_path},
    {"fs", "read_file", Scope::local_path},
    {"fs", "read_text_file", Scope::local_path},
    {"fs", "read_text_file_lines", Scope::local_path},
    {"fs", "read_text_file_lines_next"},
    // http (5), the whole of the service's set; the service itself answers fetch and the two cancels
    // (a request is made in one step, its answer holding the body) and refuses the other two.
    {"http", "fetch", Scope::fetch_url},
    {"http", "fetch_send", Scope::fetch_url}, // held to the same addresses as fetch
    {"http", "fetch_read_body"},
    {"http", "fetch_cancel"},
    {"http", "fetch_cancel_body"},
    // opener (2)
    {"opener", "open_url", Scope::open_url},
    {"opener", "reveal_item_in_dir", Scope::local_path},
    // sql (4)
    {"sql", "load"},
    {"sql", "execute"},
    {"sql", "select"},
    {"sql", "close"},
    // store (14)
    {"store", "load"},
    {"store", "get_store"},
    {"store", "get"},
    {"store", "set"},
    {"store", "has"},
    {"store", "delete"},
    {"store", "clear"},
    {"store", "reset"},
    {"store", "keys"},
    {"store", "values"},
    {"store", "entries"},
    {"store", "length"},
    {"store", "reload"},
    {"store", "save"},
};

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The scheme of an absolute address, lower-cased, when it has a well-formed one.
std::string scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool allowed = letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!allowed)
      return {};
    scheme.push_back(ascii_lower(c));
  }
  return scheme;
}

// An http or https address with something after the "//" that introduces its host.
bool is_web_url(std::string_view url) {
  const std::string scheme = scheme_of(url);
  if (scheme != "http" && scheme != "https")
    return false;
  const std::string_view rest = url.substr(scheme.size() + 1);
  return rest.size() > 2 && rest.substr(0, 2) == "//";
}

bool has_control_characters(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

const Json *string_argument(const Json &args, const char *key) {
  if (!args.is_object())
    return nullptr;
  const auto found = args.find(key);
  return found != args.end() && found->is_string() ? &*found : nullptr;
}

Result<void> check_scope(Scope scope, const Json &args) {
  switch (scope) {
  case Scope::none:
    return {};
  case Scope::fetch_url: {
    const Json *url = string_argument(args, "url");
    if (!url || !is_fetchable_url(url->get_ref<const std::string &>()))
      return fail("The address is outside the allowed scope: only http and https addresses can be fetched");
    return {};
  }
  case Scope::open_url: {
    const Json *url = string_argument(args, "url");
    if (!url || !is_openable_url(url->get_ref<const std::string &>()))
      return fail("The address is outside the allowed scope: only http, https, mailto and tel addresses "
                  "can be opened");
    return {};
  }
  case Scope::local_path: {
    const Json *path = string_argument(args, "path");
    const std::string *text = path ? &path->get_ref<const std::string &>() : nullptr;
    if (!text || text->empty() || (*text)[0] != '/' || text->find('\0') != std::string::npos)
      return fail("The path is outside the allowed scope: only absolute paths are allowed");
    return {};
  }
  }
  return {};
}

} // namespace

std::string denied_text(std::string_view service, std::string_view operation) {
  return "Command " + std::string(service) + "|" + std::string(operation) + " not allowed by ACL";
}

bool is_fetchable_url(std::string_view url) {
  return !has_control_characters(url) && is_web_url(url);
}

bool is_openable_url(std::string_view url) {
  if (has_control_characters(url))
    return false;
  if (is_web_url(url))
    return true;
  const std::string scheme = scheme_of(url);
  return (scheme == "mailto" || scheme == "tel") && url.size() > scheme.size() + 1;
}

Result<void> check_grant(std::string_view service, std::string_view operation, const Json &args) {
  for (const Grant &grant : grants)
    if (grant.service == service && grant.operation == operation)
      return check_scope(grant.scope, args);
  return fail(denied_text(service, operation));
}

} // namespace tavro
