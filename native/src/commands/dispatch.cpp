// Routing of the native commands. Every command but take_pending_open_file, take_start_notices and
// note_waiting_writes runs its body on the host's worker pool; the dispatcher itself never waits for
// a body.
#include "lib/core/command_args.hpp"
#include "lib/core/command_host.hpp"
#include "lib/core/exception_text.hpp"
#include "lib/core/file_scope.hpp"
#include "lib/core/launch_file.hpp"
#include "lib/core/start_notices.hpp"
#include "lib/core/waiting_writes.hpp"

#include "commands/book_files.hpp"
#include "commands/oauth_loopback.hpp"
#include "commands/oauth_token.hpp"
#include "commands/print_files.hpp"

#include <exception>
#include <new>
#include <string_view>

namespace tavro {
namespace {

// A command's work with its arguments already read, ready to run on a worker.
using Body = std::function<Result<CommandValue>()>;
using Preparer = Result<Body> (*)(const CommandHost &, const CommandArgs &);

Result<CommandValue> as_null(const Result<void> &done) {
  if (!done)
    return fail(done.error());
  return CommandValue{Json(nullptr)};
}

template <class T> Result<CommandValue> as_json(Result<T> done) {
  if (!done)
    return fail(done.error());
  return CommandValue{Json(std::move(done).value())};
}

// The arguments are read here, on the calling thread, and handed to the body already converted: the
// call's JSON belongs to the caller, and copying it whole for a worker would cost more than
// converting it (a byte array is a JSON node per byte). The bodies then run on the pool.
struct AsyncCommand {
  std::string_view name;
  Preparer prepare;
};

const AsyncCommand async_commands[] = {
    {"book_save",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto id = args.text("id");
       if (!id)
         return fail(id.error());
       // {"from": path}: the bytes are those of a file the host read for the page; it copies the
       // file itself while the file is still what was read, else the page sends the bytes.
       if (const auto from = args.optional_text("from")) {
         if (!host.file_reads || !host.file_scope || !host.file_scope->may_read(*from))
           return fail(not_chosen_file_text);
         return Body([paths = host.paths, id = std::move(id).value(), from = std::filesystem::path(*from),
                      reads = host.file_reads] { return as_null(book_save_copy(paths, id, from, *reads)); });
       }
       auto bytes = args.bytes("bytes");
       if (!bytes)
         return fail(bytes.error());
       return Body([paths = host.paths, id = std::move(id).value(), bytes = std::move(bytes).value()] {
         return as_null(book_save(paths, id, bytes));
       });
     }},
    {"book_load",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto id = args.text("id");
       if (!id)
         return fail(id.error());
       return Body([paths = host.paths, id = std::move(id).value()]() -> Result<CommandValue> {
         Result<Bytes> loaded = book_load(paths, id);
         if (!loaded)
           return fail(loaded.error());
         return CommandValue{std::move(loaded).value()};
       });
     }},
    {"book_delete",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto id = args.text("id");
       if (!id)
         return fail(id.error());
       return Body(
           [paths = host.paths, id = std::move(id).value()] { return as_null(book_delete(paths, id)); });
     }},
    {"book_exists",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto id = args.text("id");
       if (!id)
         return fail(id.error());
       return Body(
           [paths = host.paths, id = std::move(id).value()] { return as_json(book_exists(paths, id)); });
     }},
    {"print_open",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto name = args.text("name");
       if (!name)
         return fail(name.error());
       auto bytes = args.bytes("bytes");
       if (!bytes)
         return fail(bytes.error());
       return Body([host, name = std::move(name).value(), bytes = std::move(bytes).value()] {
         return as_null(print_open(host, name, bytes));
       });
     }},
    {"print_open_stored",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto id = args.text("id");
       if (!id)
         return fail(id.error());
       auto name = args.text("name");
       if (!name)
         return fail(name.error());
       return Body([host, id = std::move(id).value(), name = std::move(name).value()] {
         return as_null(print_open_stored(host, id, name));
       });
     }},
    {"oauth_loopback_start",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       // Optional: the page names the account it links, so that each has one pending sign-in.
       std::string provider = args.optional_text("provider").value_or("");
       return Body(
           [host, provider = std::move(provider)] { return as_json(oauth_loopback_start(host, provider)); });
     }},
    {"oauth_token_request",
     [](const CommandHost &host, const CommandArgs &args) -> Result<Body> {
       auto url = args.text("url");
       if (!url)
         return fail(url.error());
       auto form = args.text_map("form");
       if (!form)
         return fail(form.error());
       return Body([host, url = std::move(url).value(), form = std::move(form).value()] {
         return as_json(oauth_token_request(host, url, form));
       });
     }},
};

constexpr std::string_view take_pending_open_file_name = "take_pending_open_file";
// What the host found damaged at start and set aside, as texts for the user; each is handed out once.
constexpr std::string_view take_start_notices_name = "take_start_notices";
// The page's list of the changes it could not store yet ({"changes": [text…]}, empty once all are
// stored): the host asks before closing while it is not empty, and the next start names them.
constexpr std::string_view note_waiting_writes_name = "note_waiting_writes";

Result<std::vector<std::string>> waiting_changes(const Json &args) {
  const auto found = args.is_object() ? args.find("changes") : args.end();
  if (!args.is_object() || found == args.end() || !found->is_array())
    return fail(invalid_args_text(note_waiting_writes_name, "changes", "a list of texts"));
  std::vector<std::string> changes;
  for (const Json &change : *found) {
    if (!change.is_string())
      return fail(invalid_args_text(note_waiting_writes_name, "changes", "a list of texts"));
    changes.push_back(change.get<std::string>());
  }
  return changes;
}

// Runs `work`, turning anything it throws into a failure, so that every call is answered.
template <class Work> Result<CommandValue> answer_of(Work &&work) {
  try {
    return work();
  } catch (...) {
    return fail(exception_text(std::current_exception()));
  }
}

void start_in_background(CommandHost &host, Body body, const CommandReply &reply) {
  std::string refusal = "no worker pool to run the command on";
  if (host.run_in_background) {
    try {
      host.run_in_background([body = std::move(body), reply] { reply(answer_of(body)); });
      return;
    } catch (...) {
      refusal = exception_text(std::current_exception());
    }
  }
  reply(fail(refusal));
}

} // namespace

bool dispatch_command(CommandHost &host, const std::string &name, const Json &args, CommandReply reply) {
  if (name == take_pending_open_file_name) {
    std::optional<std::string> path = host.pending_open ? host.pending_open->take() : std::nullopt;
    // The user named this file when starting the program: the page may now read it.
    if (path && host.file_scope)
      host.file_scope->allow_chosen_file(*path);
    reply(CommandValue{path ? Json(std::move(*path)) : Json(nullptr)});
    // Files handed over by later starts before the page asked follow as events, in the order they came.
    if (host.pending_open)
      for (std::string &handed : host.pending_open->take_handed()) {
        if (host.file_scope)
          host.file_scope->allow_chosen_file(handed);
        if (host.emit_event)
          host.emit_event(handed_file_event, Json{{"path", std::move(handed)}});
      }
    return true;
  }
  if (name == take_start_notices_name) {
    Json texts = Json::array();
    if (host.start_notices)
      for (std::string &text : host.start_notices->take())
        texts.push_back(std::move(text));
    reply(CommandValue{std::move(texts)});
    return true;
  }
  if (name == note_waiting_writes_name) {
    Result<std::vector<std::string>> changes = waiting_changes(args);
    if (!changes) {
      reply(fail(changes.error()));
      return true;
    }
    if (host.waiting_writes)
      host.waiting_writes->set(std::move(changes).value());
    reply(CommandValue{Json(nullptr)});
    return true;
  }
  for (const AsyncCommand &command : async_commands) {
    if (command.name != name)
      continue;
    // The reply is called outside every try block, so that a reply that throws is not answered twice.
    Result<Body> body = fail("");
    try {
      body = command.prepare(host, CommandArgs(name, args, host));
    } catch (...) {
      body = fail(exception_text(std::current_exception()));
    }
    if (!body)
      reply(fail(body.error()));
    else
      start_in_background(host, std::move(body).value(), reply);
    return true;
  }
  return false;
}

} // namespace tavro
