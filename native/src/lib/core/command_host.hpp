// What the host offers to the nine native commands, and the dispatcher's signature. Nothing here
// depends on GTK: the desktop shell fills a CommandHost with its own means (worker pool, events,
// desktop opener) and calls dispatch_command for every page call that is not a bridge service.
#pragma once

#include "app_paths.hpp"
#include "json.hpp"
#include "result.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace tavro {

class FileReads;
class FileScope;
class PendingOpen;
class StartNotices;
class WaitingWrites;

// A value already written as JSON text (a large answer written straight from its source, without
// building a JSON tree first); it goes to the page as it stands.
struct JsonText {
  std::string text;
};

// A command's answer. Byte buffers stay bytes here, so that the shell can send them to the page as a
// binary body when the caller asked for that, or as a JSON array of numbers otherwise.
using CommandValue = std::variant<Json, Bytes, JsonText>;

// A byte-buffer argument that the page sent as a binary body arrives in the arguments object as
// {"__tavro_blob": "<id>"}; take_blob hands over (and forgets) the bytes stored under that id.
inline constexpr const char *blob_reference_key = "__tavro_blob";

struct CommandHost {
  AppPaths paths;
  PendingOpen *pending_open = nullptr;
  StartNotices *start_notices = nullptr; // damage found at start, handed to the page once
  WaitingWrites *waiting_writes = nullptr; // the changes the page could not store yet
  FileScope *file_scope = nullptr;       // the launch file is admitted when it is handed to the page
  const FileReads *file_reads = nullptr; // what the file service read for the page (host-side saves)
  // Each of these may be called from any thread.
  std::function<void(const std::string &event, Json payload)> emit_event;
  std::function<Result<void>(const std::string &uri)> open_uri;
  std::function<void(std::function<void()>)> run_in_background;
  std::function<std::optional<Bytes>(const std::string &blob_id)> take_blob;
};

// Called exactly once per routed call, from any thread.
using CommandReply = std::function<void(Result<CommandValue>)>;

// Routes one page call by name. Returns false, without calling reply, when no command has that name;
// the shell then rejects the call with "Command <name> not found".
bool dispatch_command(CommandHost &host, const std::string &name, const Json &args, CommandReply reply);

} // namespace tavro
