/*
 * Turns the JSON arguments of the page's calls into typed requests for dialogs, the opener and
 * HTTP, and carries out file and secret operations itself. Options are mostly read through
 * ServiceOptions, whose getters give a Result: a value of the wrong type becomes a refusal naming
 * the option and the call. Each Result is tested before its value is taken, because value() on a
 * failed one throws. The read functions only build requests; run_file_operation asks the FileScope
 * before it reads or makes anything, and run_secret_operation passes on to the keyring functions.
 */
#include "service_requests.hpp"

#include "command_args.hpp"
#include "grants.hpp"
#include "secret_store.hpp"
#include "store_service.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace tavro {

// A missing key, a JSON null and arguments that are not an object all give a null pointer, so the
// getters below treat them alike as "not given". The pointer leads into args_ and is valid no
// longer than that value.
const Json *ServiceOptions::find(std::string_view key) const {
  if (!args_.is_object())
    return nullptr;
  const auto found = args_.find(key);
  if (found == args_.end() || found->is_null())
    return nullptr;
  return &*found;
}

Failure ServiceOptions::invalid(std::string_view key, std::string_view what) const {
  return fail("The option " + std::string(key) + " of " + call_ + " must be " + std::string(what));
}

// The fallback stands in for an absent option only. A title of null gives the fallback, but a
// title of 5 is refused, so a mistake in the page's call does not pass unnoticed.
Result<std::string> ServiceOptions::text(std::string_view key, std::string fallback) const {
  const Json *value = find(key);
  if (!value)
    return fallback;
  if (!value->is_string())
    return invalid(key, "text");
  return value->get<std::string>();
}

// Empty text passes here; callers that need more, such as read_reveal_path, test for it
// themselves.
Result<std::string> ServiceOptions::required_text(std::string_view key) const {
  const Json *value = find(key);
  if (!value || !value->is_string())
    return invalid(key, "text");
  return value->get<std::string>();
}

Result<bool> ServiceOptions::flag(std::string_view key, bool fallback) const {
  const Json *value = find(key);
  if (!value)
    return fallback;
  if (!value->is_boolean())
    return invalid(key, "true or false");
  return value->get<bool>();
}

// Success can still hold a null pointer, meaning that no list was given, so a caller tests twice:
// for failure, then for null. The members are not looked at; checking their types is left to the
// caller.
Result<const Json *> ServiceOptions::list(std::string_view key) const {
  const Json *value = find(key);
  if (value && !value->is_array())
    return invalid(key, "a list");
  return value;
}

// One member of the wrong type refuses the whole list. An absent list and an empty one look the
// same to the caller.
Result<std::vector<std::string>> ServiceOptions::text_list(std::string_view key) const {
  const Json *value = find(key);
  std::vector<std::string> texts;
  if (!value)
    return texts;
  if (!value->is_array())
    return invalid(key, "a list of texts");
  for (const Json &member : *value) {
    if (!member.is_string())
      return invalid(key, "a list of texts");
    texts.push_back(member.get<std::string>());
  }
  return texts;
}

Result<double> ServiceOptions::required_number(std::string_view key) const {
  const Json *value = find(key);
  // Whole numbers count as numbers too, so 3 and 3.5 both pass. Infinity and NaN cannot be written
  // in JSON, but a value built in code may hold them.
  if (!value || !value->is_number() || !std::isfinite(value->get<double>()))
    return invalid(key, "a number");
  return value->get<double>();
}

Result<std::uint64_t> ServiceOptions::required_count(std::string_view key, std::uint64_t most) const {
  const Json *value = find(key);
  const std::string what = "a whole number from 0 to " + std::to_string(most);
  // The sign is tested before the conversion below, which would turn -1 into the largest 64-bit
  // number. A value written as 3.0 is refused as well, since the parser holds it as floating
  // point.
  if (!value || !value->is_number_integer() ||
      (!value->is_number_unsigned() && value->get<std::int64_t>() < 0))
    return invalid(key, what);
  const auto count = value->get<std::uint64_t>();
  if (count > most)
    return invalid(key, what);
  return count;
}

namespace {

// Gaps are filled but wrong types are not: an item {} becomes a filter named "Files" without
// extensions, while a name of 5 refuses the whole request. Without a list the result is empty,
// which is no error.
Result<std::vector<DialogFilter>> read_filters(const ServiceOptions &options) {
  auto list = options.list("filters");
  if (!list)
    return fail(list.error());
  std::vector<DialogFilter> filters;
  if (!list.value())
    return filters;
  constexpr const char *shape = "a list of {name, extensions} with text names and a list of text extensions";
  for (const Json &item : *list.value()) {
    if (!item.is_object())
      return options.invalid("filters", shape);
    DialogFilter filter{"Files", {}};
    if (const auto name = item.find("name"); name != item.end() && !name->is_null()) {
      if (!name->is_string())
        return options.invalid("filters", shape);
      filter.name = name->get<std::string>();
    }
    if (const auto extensions = item.find("extensions"); extensions != item.end() && !extensions->is_null()) {
      if (!extensions->is_array())
        return options.invalid("filters", shape);
      for (const Json &extension : *extensions) {
        if (!extension.is_string())
          return options.invalid("filters", shape);
        filter.extensions.push_back(extension.get<std::string>());
      }
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

} // namespace

// The operation decides which options are read; the title is common to all of them and comes last.
// The first bad option ends the reading with its own text, so a caller never gets a half-filled
// request.
Result<DialogRequest> read_dialog_request(std::string_view operation, const Json &args) {
  const ServiceOptions options("dialog." + std::string(operation), args);
  DialogRequest request;
  if (operation == "message") {
    request.kind = DialogRequest::Kind::message;
    auto message = options.text("message");
    if (!message)
      return fail(message.error());
    request.message = std::move(message).value();
    auto buttons = options.text("buttons", "ok");
    if (!buttons)
      return fail(buttons.error());
    if (buttons.value() != "ok" && buttons.value() != "ok-cancel")
      return options.invalid("buttons", "\"ok\" or \"ok-cancel\"");
    request.asks = buttons.value() == "ok-cancel";
  } else if (operation == "open" || operation == "save") {
    request.kind = operation == "open" ? DialogRequest::Kind::open : DialogRequest::Kind::save;
    auto directory = options.flag("directory", false);
    if (!directory)
      return fail(directory.error());
    auto multiple = options.flag("multiple", false);
    if (!multiple)
      return fail(multiple.error());
    auto default_path = options.text("defaultPath");
    if (!default_path)
      return fail(default_path.error());
    auto filters = read_filters(options);
    if (!filters)
      return fail(filters.error());
    // For a save dialog the two flags were still checked for their type above, but their values
    // are dropped and both end up false.
    request.directory = request.kind == DialogRequest::Kind::open && directory.value();
    request.multiple = request.kind == DialogRequest::Kind::open && multiple.value();
    request.default_path = std::move(default_path).value();
    request.filters = std::move(filters).value();
  } else {
    return fail("unsupported dialog operation " + std::string(operation));
  }
  auto title = options.text("title");
  if (!title)
    return fail(title.error());
  request.title = std::move(title).value();
  return request;
}

// Only the type of the address is checked; its scheme and form are not looked at here.
Result<std::string> read_opener_url(std::string_view operation, const Json &args) {
  if (operation != "open_url")
    return fail("unsupported opener operation " + std::string(operation));
  return ServiceOptions("opener.open_url", args).required_text("url");
}

Result<std::string> read_reveal_path(const Json &args) {
  auto path = ServiceOptions("opener.reveal_item_in_dir", args).required_text("path");
  // A missing path, one that is not text and an empty one all get this same text in place of the
  // option's own refusal.
  if (!path || path.value().empty())
    return fail("a file path is required");
  return path;
}

// The caller supplies the bounds: the timeout used when the page names none, the longest one it
// may ask for, and the largest answer body. The page's own values are fitted into these limits
// rather than refused for being too large.
Result<HttpRequest> read_http_request(std::string_view operation, const Json &args, const CommandHost &host,
                                      std::chrono::milliseconds default_timeout,
                                      std::chrono::milliseconds longest_timeout, std::size_t largest_body) {
  if (operation != "fetch")
    return fail("unsupported HTTP operation " + std::string(operation));
  const ServiceOptions options("http." + std::string(operation), args);
  HttpRequest request;
  auto method = options.text("method", "GET");
  if (!method)
    return fail(method.error());
  request.method = std::move(method).value();
  auto url = options.required_text("url");
  if (!url)
    return fail(url.error());
  request.url = std::move(url).value();
  auto headers = options.list("headers");
  if (!headers)
    return fail(headers.error());
  if (headers.value()) {
    // A list of pairs, unlike a JSON object, keeps the order of the headers and lets one name
    // appear more than once.
    for (const Json &pair : *headers.value()) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return options.invalid("headers", "a list of [name, value] pairs of text");
      request.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
  }
  // Text is taken over byte for byte, and any other form is left to CommandArgs, which also needs
  // the host. An absent or null body leaves request.body as it was constructed.
  if (const auto body = args.is_object() ? args.find("body") : args.end();
      args.is_object() && body != args.end() && !body->is_null()) {
    if (body->is_string()) {
      const std::string text = body->get<std::string>();
      request.body = Bytes(text.begin(), text.end());
    } else {
      auto bytes = CommandArgs("http.fetch", args, host).bytes("body");
      if (!bytes)
        return fail(bytes.error());
      request.body = std::move(bytes).value();
    }
  }
  // Every request is bounded, so that a dead server never holds a caller (a sync, a search) forever;
  // the page may ask for a longer wait for a large download, up to a limit.
  request.timeout = default_timeout;
  if (const auto timeout = args.is_object() ? args.find("timeoutMs") : args.end();
      args.is_object() && timeout != args.end() && !timeout->is_null()) {
    if (!timeout->is_number_unsigned())
      return options.invalid("timeoutMs", "a whole number of milliseconds");
    // With a longest wait of 60000 ms, a request for 0 becomes 1 ms, 5000 stays as it is and 90000
    // becomes 60000.
    request.timeout = std::clamp(std::chrono::milliseconds(timeout->get<unsigned long long>()),
                                 std::chrono::milliseconds(1), longest_timeout);
  }
  request.max_body_bytes = largest_body;
  if (const auto limit = args.is_object() ? args.find("maxBytes") : args.end();
      args.is_object() && limit != args.end() && !limit->is_null()) {
    if (!limit->is_number_unsigned())
      return options.invalid("maxBytes", "a whole number of bytes");
    // The page can lower the limit but not raise it: with a largest body of 1000 bytes, 200 gives
    // 200 and 5000 gives 1000.
    request.max_body_bytes = std::min<std::size_t>(limit->get<unsigned long long>(), largest_body);
  }
  return request;
}

namespace {

// There are three outcomes: a failure for a value that is not a whole number from 0 up, success
// with an empty optional when no id was given, and success with the id. Callers therefore test the
// Result first and the optional second.
Result<std::optional<std::uint64_t>> read_request_id(const ServiceOptions &options, const Json &args) {
  const auto found = args.is_object() ? args.find("rid") : args.end();
  if (!args.is_object() || found == args.end() || found->is_null())
    return std::optional<std::uint64_t>();
  // Parsed JSON holds a non-negative integer as unsigned; one built in code may hold it signed.
  const bool whole =
      found->is_number_unsigned() || (found->is_number_integer() && found->get<std::int64_t>() >= 0);
  if (!whole)
    return options.invalid("rid", "a whole number");
  return std::optional<std::uint64_t>(found->get<std::uint64_t>());
}

} // namespace

// A fetch may come without an id, so an empty optional is a valid answer here, unlike in
// read_http_cancel.
Result<std::optional<std::uint64_t>> read_http_request_id(const Json &args) {
  return read_request_id(ServiceOptions("http.fetch", args), args);
}

Result<std::uint64_t> read_http_cancel(std::string_view operation, const Json &args) {
  if (operation != "fetch_cancel" && operation != "fetch_cancel_body")
    return fail("unsupported HTTP operation " + std::string(operation));
  const ServiceOptions options("http." + std::string(operation), args);
  auto id = read_request_id(options, args);
  if (!id)
    return fail(id.error());
  // A cancel without an id has no request to name, so absence is refused with the same text as a
  // wrong type.
  if (!id.value())
    return options.invalid("rid", "a whole number");
  return *id.value();
}

Result<CommandValue> run_file_operation(const FileScope &scope, FileReads &reads,
                                        const std::string &operation, const Json &args) {
  static constexpr std::string_view operations[] = {"read_file", "read_text_file", "exists", "read_dir",
                                                    "mkdir"};
  // Unknown names stop here, which is why the end of the function can take whatever is left to be
  // mkdir. A name added to the list needs a branch of its own, or it would create a folder.
  if (std::find(std::begin(operations), std::end(operations), operation) == std::end(operations))
    return fail("unsupported file operation " + operation);
  auto path_text = ServiceOptions("fs." + operation, args).required_text("path");
  if (!path_text || path_text.value().empty())
    return fail("a file path is required");
  const std::filesystem::path path = path_text.value();
  // Making a folder has its own permission; the other four operations, exists and read_dir
  // included, need the right to read. This comes before any of the branches, so a refused path
  // does not even reveal whether it exists.
  const bool admitted = operation == "mkdir" ? scope.may_make_folder(path) : scope.may_read(path);
  if (!admitted)
    return fail(denied_text("fs", operation));
  if (operation == "read_file") {
    // Only read_file passes through `reads`; read_text_file below leaves that record untouched.
    auto bytes = read_and_record(path, reads);
    if (!bytes.ok())
      return fail(bytes.error());
    return CommandValue(std::move(bytes).value());
  }
  if (operation == "read_text_file") {
    auto bytes = read_file_contents(path);
    if (!bytes.ok())
      return fail(bytes.error());
    return CommandValue(Json(std::string(bytes.value().begin(), bytes.value().end())));
  }
  std::error_code error;
  // When the lookup itself fails, the answer is false rather than a refusal.
  if (operation == "exists")
    return CommandValue(Json(std::filesystem::exists(path, error)));
  if (operation == "read_dir") {
    Json entries = Json::array();
    for (const auto &entry : std::filesystem::directory_iterator(path, error)) {
      // The folder and file tests follow links while the link test does not, so a link to a folder
      // has both isDirectory and isSymlink true.
      entries.push_back({{"name", entry.path().filename().string()},
                         {"isDirectory", entry.is_directory(error)},
                         {"isFile", entry.is_regular_file(error)},
                         {"isSymlink", entry.is_symlink(error)}});
    }
    if (error)
      return fail(error.message());
    return CommandValue(std::move(entries));
  }
  // Missing parent folders are made too, and a folder that is already there is no error. Success
  // answers with JSON null.
  std::filesystem::create_directories(path, error);
  if (error)
    return fail(error.message());
  return CommandValue(Json());
}

// The operation and the name are checked before the keyring is called. A missing, wrongly typed or
// empty name gets one common text.
Result<CommandValue> run_secret_operation(const std::string &operation, const Json &args) {
  if (operation != "get" && operation != "set" && operation != "delete")
    return fail("unsupported secret operation " + operation);
  const ServiceOptions options("secret." + operation, args);
  auto name = options.required_text("name");
  if (!name || name.value().empty())
    return fail("a secret's name is required");
  if (operation == "get") {
    auto value = secret_get(name.value());
    if (!value.ok())
      return fail(value.error());
    // A secret that is not stored answers null, while one stored as empty text answers "", so the
    // page can tell them apart.
    return CommandValue(value.value() ? Json(*value.value()) : Json());
  }
  if (operation == "set") {
    // Unlike the name, the value may be empty. The refusal says only that it must be text and does
    // not repeat what was sent.
    auto value = options.required_text("value");
    if (!value)
      return fail("a secret's value must be text");
    if (auto stored = secret_set(name.value(), value.value()); !stored.ok())
      return fail(stored.error());
    return CommandValue(Json());
  }
  // Only delete is left at this point, since the first check let through just three operations and
  // the other two have returned.
  if (auto removed = secret_delete(name.value()); !removed.ok())
    return fail(removed.error());
  return CommandValue(Json());
}

} // namespace tavro
