#include "store_service.hpp"

#include "blob_store.hpp"
#include "command_args.hpp"
#include "system_error_text.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace tavro {
namespace {

// Closes its descriptor when it goes out of scope.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor &) = delete;
  FileDescriptor &operator=(const FileDescriptor &) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports the outcome, since a failed close can mean the data never reached the disk.
  int close_reporting() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

private:
  int fd_;
};

// 0, or the errno of the first failure.
int write_all(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = ::write(fd, contents.data(), contents.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

} // namespace

int read_whole_file(const std::filesystem::path &path, Bytes &out, std::size_t limit) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file)
    return errno;
  struct stat status;
  if (::fstat(file.get(), &status) == 0 && status.st_size > 0) {
    if (static_cast<std::uint64_t>(status.st_size) > limit)
      return EFBIG;
    out.reserve(static_cast<std::size_t>(status.st_size));
  }
  std::uint8_t buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return errno;
    }
    if (got == 0)
      return 0;
    if (out.size() + static_cast<std::size_t>(got) > limit)
      return EFBIG;
    out.insert(out.end(), buffer, buffer + got);
  }
}

namespace {

// Makes the rename itself durable; a folder that cannot be synced costs only durability, not data.
void sync_folder(const std::filesystem::path &folder) {
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory)
    ::fsync(directory.get());
}

constexpr const char *not_a_plain_name_text =
    "The store name must be a plain file name: not empty, not \".\" or \"..\", without \"/\", \"\\\" or NUL";
constexpr const char *not_a_store_name_text =
    "The store name must be a store file name ending in \".json\"; the program's own files are not stores";

// The page names its stores, and the data folder also holds the host's own files: the instance lock
// and socket, the stored books, the web view's data, damaged copies kept aside, partial writes. A
// store that could open one of those could move the lock aside or write JSON over it, so a store is
// only ever a visible ".json" file.
Result<void> check_store_name(const std::string &name) {
  if (!is_plain_file_name(name))
    return fail(not_a_plain_name_text);
  constexpr std::string_view suffix = ".json";
  if (name.size() <= suffix.size() || !name.ends_with(suffix) || name.front() == '.')
    return fail(not_a_store_name_text);
  return {};
}

std::string not_loaded_text(const std::string &name) {
  return "The store " + name + " is not loaded";
}

// Keeps the damaged file under "<name>.damaged" (or "<name>.damaged-2", ... when that is taken) by a
// second link to it, so the coming rename over "<name>" cannot lose it. Answers the copy's file name,
// empty when the damaged file is gone already.
Result<std::string> keep_damaged_copy(const std::filesystem::path &file) {
  for (int attempt = 1; attempt < 100; ++attempt) {
    std::filesystem::path copy = file;
    copy += attempt == 1 ? ".damaged" : ".damaged-" + std::to_string(attempt);
    if (::link(file.c_str(), copy.c_str()) == 0)
      return copy.filename().string();
    if (errno == ENOENT)
      return std::string(); // nothing left to keep
    if (errno == EEXIST)
      continue;
    // A file system without hard links: copy instead.
    std::error_code error;
    if (std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, error))
      return copy.filename().string();
    if (error == std::errc::file_exists)
      continue;
    return fail(system_error_text(error.value()));
  }
  return fail("Too many damaged copies of " + file.filename().string() + " are kept already");
}

} // namespace

Result<void> replace_file_contents(const std::filesystem::path &path, std::string_view contents) {
  const std::filesystem::path folder = path.parent_path();
  // A fixed-length name, so that a long target name cannot make the temporary one too long.
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = folder / (".tavro-" + random_token() + ".part");
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return fail(last_system_error_text());
  }
  if (fd < 0)
    return fail(system_error_text(EEXIST));

  FileDescriptor file(fd);
  int error = write_all(file.get(), contents);
  if (error == 0 && ::fsync(file.get()) != 0)
    error = errno;
  if (const int closed = file.close_reporting(); error == 0)
    error = closed;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
    error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return fail(system_error_text(error));
  }
  sync_folder(folder);
  return {};
}

static bool is_partial_file_name(std::string_view name) {
  constexpr std::string_view prefix = ".tavro-", suffix = ".part";
  constexpr std::size_t digits = 32;
  if (name.size() != prefix.size() + digits + suffix.size() || !name.starts_with(prefix) ||
      !name.ends_with(suffix))
    return false;
  const std::string_view token = name.substr(prefix.size(), digits);
  return std::all_of(token.begin(), token.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::size_t remove_stale_partial_files(const std::filesystem::path &folder) {
  std::size_t removed = 0;
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code entry_error;
    if (!entry.is_regular_file(entry_error) || entry.is_symlink(entry_error) ||
        !is_partial_file_name(entry.path().filename().string()))
      continue;
    if (std::filesystem::remove(entry.path(), entry_error))
      ++removed;
  }
  return removed;
}

Result<Bytes> read_file_contents(const std::filesystem::path &path) {
  Bytes bytes;
  if (const int error = read_whole_file(path, bytes))
    return fail(system_error_text(error));
  return bytes;
}

// ---------------------------------------------------------------------------------------------------

struct StoreFile {
  std::mutex mutex;
  Json data = Json::object();
  bool damaged = false; // the file holds no JSON object; it is kept aside before it is first replaced
};

struct StoreService::Shared {
  std::filesystem::path data_dir;
  Runner runner;
  DamageReport report_damage;

  std::mutex stores_mutex;
  std::map<std::string, std::shared_ptr<StoreFile>> stores;

  // The calls made through `call`, in issue order; one drain at a time works through them.
  std::mutex queue_mutex;
  std::deque<std::function<void()>> queue;
  bool draining = false;

  void drain() {
    for (;;) {
      std::function<void()> next;
      {
        std::lock_guard lock(queue_mutex);
        if (queue.empty()) {
          draining = false;
          return;
        }
        next = std::move(queue.front());
        queue.pop_front();
      }
      // Each queued call answers its own failures; a reply that throws must still not stop the queue,
      // or every later call would wait for ever.
      try {
        next();
      } catch (...) {
      }
    }
  }

  // The file as it is on disk: empty when missing, empty and damaged when it is not a JSON object.
  Result<void> read_into(const std::string &name, StoreFile &store) {
    Bytes bytes;
    const int error = read_whole_file(data_dir / name, bytes);
    if (error == ENOENT) {
      store.data = Json::object();
      store.damaged = false;
      return {};
    }
    // Anything else (no permission, a folder of that name) refuses the load: starting empty and saving
    // later would replace a file that may be perfectly good.
    if (error != 0)
      return fail(system_error_text(error));
    Json parsed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    store.damaged = !parsed.is_object();
    store.data = store.damaged ? Json::object() : std::move(parsed);
    return {};
  }

  Result<std::shared_ptr<StoreFile>> find(const std::string &name) {
    if (auto checked = check_store_name(name); !checked)
      return fail(checked.error());
    std::lock_guard lock(stores_mutex);
    const auto found = stores.find(name);
    if (found == stores.end())
      return fail(not_loaded_text(name));
    return found->second;
  }

  // Runs `work` on a loaded store's content under its lock.
  template <class T, class Work> Result<T> with(const std::string &name, Work &&work) {
    auto found = find(name);
    if (!found)
      return fail(found.error());
    StoreFile &store = *found.value();
    std::lock_guard lock(store.mutex);
    return work(store);
  }
};

StoreService::StoreService(std::filesystem::path data_dir, Runner run_in_background,
                           DamageReport report_damage)
    : shared_(std::make_shared<Shared>()) {
  shared_->data_dir = std::move(data_dir);
  shared_->runner = std::move(run_in_background);
  shared_->report_damage = std::move(report_damage);
}

Result<std::string> StoreService::load(const std::string &name) {
  if (auto checked = check_store_name(name); !checked)
    return fail(checked.error());
  {
    std::lock_guard lock(shared_->stores_mutex);
    if (shared_->stores.count(name))
      return name;
  }
  auto store = std::make_shared<StoreFile>();
  if (auto read = shared_->read_into(name, *store); !read)
    return fail(read.error());
  if (store->damaged) {
    // Kept now, not at the first save: the user is told at start which copy holds the old content.
    auto kept = keep_damaged_copy(shared_->data_dir / name);
    if (!kept)
      return fail(kept.error());
    store->damaged = false;
    if (!kept.value().empty() && shared_->report_damage)
      shared_->report_damage(name, kept.value());
  }
  std::lock_guard lock(shared_->stores_mutex);
  shared_->stores.emplace(name, std::move(store)); // a load that raced this one and won is kept
  return name;
}

Result<std::optional<Json>> StoreService::get(const std::string &name, const std::string &key) {
  return shared_->with<std::optional<Json>>(name, [&](StoreFile &store) -> Result<std::optional<Json>> {
    const auto member = store.data.find(key);
    if (member == store.data.end())
      return std::optional<Json>();
    return std::optional<Json>(*member);
  });
}

Result<void> StoreService::set(const std::string &name, const std::string &key, Json value) {
  return shared_->with<void>(name, [&](StoreFile &store) -> Result<void> {
    store.data[key] = std::move(value);
    return {};
  });
}

Result<bool> StoreService::has(const std::string &name, const std::string &key) {
  return shared_->with<bool>(name,
                             [&](StoreFile &store) -> Result<bool> { return store.data.contains(key); });
}

Result<bool> StoreService::remove(const std::string &name, const std::string &key) {
  return shared_->with<bool>(name,
                             [&](StoreFile &store) -> Result<bool> { return store.data.erase(key) > 0; });
}

Result<void> StoreService::clear(const std::string &name) {
  return shared_->with<void>(name, [](StoreFile &store) -> Result<void> {
    store.data = Json::object();
    return {};
  });
}

Result<std::vector<std::string>> StoreService::keys(const std::string &name) {
  return shared_->with<std::vector<std::string>>(name,
                                                 [](StoreFile &store) -> Result<std::vector<std::string>> {
                                                   std::vector<std::string> keys;
                                                   for (const auto &[key, value] : store.data.items())
                                                     keys.push_back(key);
                                                   return keys;
                                                 });
}

Result<Json> StoreService::values(const std::string &name) {
  return shared_->with<Json>(name, [](StoreFile &store) -> Result<Json> {
    Json values = Json::array();
    for (const auto &[key, value] : store.data.items())
      values.push_back(value);
    return values;
  });
}

Result<Json> StoreService::entries(const std::string &name) {
  return shared_->with<Json>(name, [](StoreFile &store) -> Result<Json> {
    Json entries = Json::array();
    for (const auto &[key, value] : store.data.items())
      entries.push_back(Json::array({key, value}));
    return entries;
  });
}

Result<std::size_t> StoreService::length(const std::string &name) {
  return shared_->with<std::size_t>(
      name, [](StoreFile &store) -> Result<std::size_t> { return store.data.size(); });
}

Result<void> StoreService::save(const std::string &name) {
  // The lock is held while the file is written, so that two saves of one store reach the disk in the
  // order of their snapshots.
  return shared_->with<void>(name, [&](StoreFile &store) -> Result<void> {
    std::error_code error;
    std::filesystem::create_directories(shared_->data_dir, error);
    if (error)
      return fail(system_error_text(error.value()));
    const std::filesystem::path file = shared_->data_dir / name;
    if (store.damaged) { // read again by a reload
      if (auto kept = keep_damaged_copy(file); !kept)
        return fail(kept.error());
      store.damaged = false;
    }
    return replace_file_contents(file, store.data.dump(2, ' ', false, Json::error_handler_t::replace));
  });
}

Result<void> StoreService::reload(const std::string &name) {
  return shared_->with<void>(name, [&](StoreFile &store) { return shared_->read_into(name, store); });
}

Result<Json> StoreService::apply(std::string_view operation, const Json &args) {
  const auto text_arg = [&](const char *key) -> Result<std::string> {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string())
      return fail("The store call " + std::string(operation) + " needs a string \"" + key + "\"");
    return args[key].get<std::string>();
  };
  auto name = text_arg("path");
  if (!name)
    return fail(name.error());
  const std::string &store = name.value();
  const auto as_json = [](auto result) -> Result<Json> {
    if (!result)
      return fail(result.error());
    if constexpr (std::is_same_v<decltype(result), Result<void>>)
      return Json(nullptr);
    else
      return Json(std::move(result).value());
  };

  if (operation == "load")
    return as_json(load(store));
  if (operation == "get_store") {
    std::lock_guard lock(shared_->stores_mutex);
    return shared_->stores.count(store) ? Json(store) : Json(nullptr);
  }
  if (operation == "clear" || operation == "reset") // a store has no defaults to reset to
    return as_json(clear(store));
  if (operation == "keys")
    return as_json(keys(store));
  if (operation == "values")
    return as_json(values(store));
  if (operation == "entries")
    return as_json(entries(store));
  if (operation == "length")
    return as_json(length(store));
  if (operation == "save")
    return as_json(save(store));
  if (operation == "reload")
    return as_json(reload(store));

  auto key = text_arg("key");
  if (!key)
    return fail(key.error());
  if (operation == "get") {
    auto value = get(store, key.value());
    if (!value)
      return fail(value.error());
    return value.value().value_or(Json(nullptr));
  }
  if (operation == "set")
    return as_json(set(store, key.value(), args.value("value", Json(nullptr))));
  if (operation == "has")
    return as_json(has(store, key.value()));
  if (operation == "delete")
    return as_json(remove(store, key.value()));
  return fail("The store has no operation " + std::string(operation));
}

void StoreService::call(std::string operation, Json args, CommandReply reply) {
  auto shared = shared_;
  // The queued call holds the service's state, not the service, so it may finish after the service is
  // gone; it answers every failure, thrown ones included, as its reply.
  auto work = [service = StoreService(*this), operation = std::move(operation), args = std::move(args),
               reply = std::move(reply)]() mutable {
    Result<Json> result = fail("");
    try {
      result = service.apply(operation, args);
    } catch (const std::exception &error) {
      result = fail(error.what());
    } catch (...) {
      result = fail("unknown error");
    }
    if (result)
      reply(CommandValue{std::move(result).value()});
    else
      reply(fail(result.error()));
  };
  bool start = false;
  {
    std::lock_guard lock(shared->queue_mutex);
    shared->queue.push_back(std::move(work));
    start = !std::exchange(shared->draining, true);
  }
  if (!start)
    return;
  if (shared->runner) {
    try {
      shared->runner([shared] { shared->drain(); });
      return;
    } catch (...) {
      // No worker could take the drain: work through the queue here rather than leave calls unanswered.
    }
  }
  shared->drain();
}

} // namespace tavro
