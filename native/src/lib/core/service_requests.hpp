// The arguments of the bridge services' calls, read into plain values before any work starts. An
// option that is absent or null takes its default; one of another type refuses the whole call with a
// text naming the option. Nothing here throws, so a call with bad arguments is answered with an error
// instead of failing inside the toolkit's callback that received it.
#pragma once

#include "command_host.hpp"
#include "file_reads.hpp"
#include "file_scope.hpp"
#include "http_client.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// The options object of one call ("dialog.open", say); a value that is not an object has no options.
class ServiceOptions {
public:
  ServiceOptions(std::string call, const Json &args) : call_(std::move(call)), args_(args) {}

  Result<std::string> text(std::string_view key, std::string fallback = {}) const;
  Result<std::string> required_text(std::string_view key) const;
  Result<bool> flag(std::string_view key, bool fallback) const;
  // The array under `key`, or null when the option is absent.
  Result<const Json *> list(std::string_view key) const;
  // A list whose members are all text; empty when the option is absent.
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // A finite number.
  Result<double> required_number(std::string_view key) const;
  // A whole number from 0 to `most`.
  Result<std::uint64_t> required_count(std::string_view key, std::uint64_t most) const;
  // Whether the option is given (and not null).
  bool has(std::string_view key) const { return find(key) != nullptr; }
  // "The option <key> of <call> must be <what>".
  Failure invalid(std::string_view key, std::string_view what) const;

private:
  const Json *find(std::string_view key) const;

  std::string call_;
  const Json &args_;
};

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

// dialog.open {title, directory, multiple, defaultPath, filters: [{name, extensions}]},
// dialog.save {title, defaultPath, filters}, dialog.message {message, title, buttons: "ok" | "ok-cancel"}.
struct DialogRequest {
  enum class Kind { open, save, message };
  Kind kind = Kind::open;
  std::string title; // empty: the kind's own
  bool directory = false;
  bool multiple = false;
  std::string default_path;
  std::vector<DialogFilter> filters;
  std::string message;
  bool asks = false; // OK and Cancel rather than OK alone
};
Result<DialogRequest> read_dialog_request(std::string_view operation, const Json &args);

// opener.open_url {url}.
Result<std::string> read_opener_url(std::string_view operation, const Json &args);
// opener.reveal_item_in_dir {path}: a non-empty path.
Result<std::string> read_reveal_path(const Json &args);

// http.fetch {method, url, headers: [[name, value], ...], body?: text or bytes, timeoutMs?, maxBytes?,
// rid?}.
// Every request is bounded: `timeoutMs` is clamped to `longest_timeout`, and `default_timeout` applies
// when it is absent; the body read is cut at `maxBytes`, never more than `largest_body`.
Result<HttpRequest> read_http_request(std::string_view operation, const Json &args, const CommandHost &host,
                                      std::chrono::milliseconds default_timeout,
                                      std::chrono::milliseconds longest_timeout, std::size_t largest_body);

// The id under which a http.fetch may be cancelled while in flight ("rid", a whole number chosen by
// the page); nothing when the request carries none.
Result<std::optional<std::uint64_t>> read_http_request_id(const Json &args);

// http.fetch_cancel {rid} (the request) and http.fetch_cancel_body {rid} (the reading of its body,
// which stops the request as well): the id.
Result<std::uint64_t> read_http_cancel(std::string_view operation, const Json &args);

// fs.* {path}: reads what the scope admits (read_file, read_text_file, exists, read_dir) and makes
// folders inside the program's own (mkdir).
Result<CommandValue> run_file_operation(const FileScope &scope, FileReads &reads,
                                        const std::string &operation, const Json &args);

// secret.get {name} -> text or null, secret.set {name, value}, secret.delete {name}.
Result<CommandValue> run_secret_operation(const std::string &operation, const Json &args);

} // namespace tavro
