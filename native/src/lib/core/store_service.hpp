// Key-value store files: one JSON object per file, kept in the application data directory under a
// plain file name (the page's settings mirror and the cloud-sync store live here).
#pragma once

#include "command_host.hpp"

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class StoreService {
public:
  // Runs a task on some worker; when empty, queued calls run on the calling thread.
  using Runner = std::function<void(std::function<void()>)>;

  // Told when a store file that is not a JSON object is loaded: its name and the name of the copy
  // kept beside it. Called on the loading thread.
  using DamageReport = std::function<void(const std::string &name, const std::string &kept_as)>;

  explicit StoreService(std::filesystem::path data_dir, Runner run_in_background = {},
                        DamageReport report_damage = {});

  // One page call, applied after every call made before it: calls run one at a time, in the order in
  // which `call` was invoked, whichever worker runs them. `reply` is called exactly once, on a worker.
  // Operations and their arguments ("path" is the store's file name in every call):
  //   load {path} -> path        get_store {path} -> path, or null when not loaded
  //   get {path, key} -> value, or null when absent     set {path, key, value} -> null
  //   has {path, key} -> bool    delete {path, key} -> bool (whether it was there)
  //   clear, reset {path} -> null                       keys, values, entries {path} -> array
  //   length {path} -> number    reload, save {path} -> null
  void call(std::string operation, Json args, CommandReply reply);

  // The same call, applied at once on the calling thread.
  Result<Json> apply(std::string_view operation, const Json &args);

  // Typed operations, applied at once; safe from any thread. A store must be loaded before use.
  // Loading opens the file when it exists and starts empty otherwise; loading a loaded store keeps
  // what it holds. A file that is not a JSON object loads as empty and is kept as "<name>.damaged"
  // (or "<name>.damaged-2", ...) at once, before any save can replace it; the damage is reported.
  Result<std::string> load(const std::string &name);
  Result<std::optional<Json>> get(const std::string &name, const std::string &key);
  Result<void> set(const std::string &name, const std::string &key, Json value);
  Result<bool> has(const std::string &name, const std::string &key);
  Result<bool> remove(const std::string &name, const std::string &key);
  Result<void> clear(const std::string &name);
  Result<std::vector<std::string>> keys(const std::string &name);
  Result<Json> values(const std::string &name);
  Result<Json> entries(const std::string &name);
  Result<std::size_t> length(const std::string &name);
  // Writes the whole store through a temporary file and a rename.
  Result<void> save(const std::string &name);
  // Reads the file again, dropping what was not saved.
  Result<void> reload(const std::string &name);

private:
  struct Shared;
  std::shared_ptr<Shared> shared_; // shared with queued calls, which may outlive this object
};

// Whole-file helpers shared by the store files and the stored books.

// Replaces the file at `path` by a new one holding `contents`: written to a temporary file in the same
// folder, flushed, then renamed over the old one, so that a failed write leaves the old file intact.
// Failures are the operating system's error text.
Result<void> replace_file_contents(const std::filesystem::path &path, std::string_view contents);

// Reads a whole file; failures (a missing file included) are the operating system's error text.
Result<Bytes> read_file_contents(const std::filesystem::path &path);

// 0 and the file's bytes in `out`, or the errno of the first failure: EFBIG for a file larger than
// `limit`, found from its size before anything is read or, for one that grows, once the limit is passed.
int read_whole_file(const std::filesystem::path &path, Bytes &out,
                    std::size_t limit = std::numeric_limits<std::size_t>::max());

// Removes the temporary files that replace_file_contents leaves when the process dies mid-write
// (".tavro-" + 32 hexadecimal digits + ".part"), and nothing else, from one folder. Answers how many
// went. Meant for start-up, before anything writes there.
std::size_t remove_stale_partial_files(const std::filesystem::path &folder);

} // namespace tavro
