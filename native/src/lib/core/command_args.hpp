// Reading the arguments of a native command from the page's JSON object, with the rejection texts the
// page receives when a call is not routed or its arguments do not fit.
#pragma once

#include "command_host.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// "Command <name> not found": the shell's answer when dispatch_command declines a call.
std::string command_not_found_text(std::string_view name);
// "command <command> missing required key <key>".
std::string missing_key_text(std::string_view command, std::string_view key);
// "invalid args `<key>` for command `<command>`: <description>".
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view description);

// Whether a name the page gives (a book id, a store or database file name) names a file directly inside
// one folder: not empty, not "." or "..", free of "/", "\" and NUL, and with at least one character
// that can be seen (not only spaces, controls or invisible marks such as a direction override). Such a
// name cannot climb out of the folder it is joined to, nor hide in a listing of it.
bool is_plain_file_name(std::string_view name);

// The arguments object of one call. Keys the command does not ask for are ignored; a value that is
// not an object counts as an object without keys.
class CommandArgs {
public:
  CommandArgs(std::string command, const Json &args, const CommandHost &host)
      : command_(std::move(command)), args_(args), host_(host) {}

  Result<std::string> text(std::string_view key) const;
  // The text under `key` when there is one; none when the key is absent or holds no text.
  std::optional<std::string> optional_text(std::string_view key) const;
  // A JSON array of integers 0 to 255, or a reference {"__tavro_blob": "<id>"} to bytes the page sent
  // as a binary body; the referenced bytes are taken from the host, so each reference serves once.
  Result<Bytes> bytes(std::string_view key) const;
  // An object whose values are all strings.
  Result<std::map<std::string, std::string>> text_map(std::string_view key) const;

private:
  // The value under `key`, or the missing-key rejection.
  Result<const Json *> find(std::string_view key) const;
  Failure invalid(std::string_view key, std::string_view description) const;

  std::string command_;
  const Json &args_;
  const CommandHost &host_;
};

} // namespace tavro
