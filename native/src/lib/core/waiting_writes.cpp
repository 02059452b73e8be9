/*
 * Keeps the names of unfinished changes in a fixed-size file, so that the next run can tell the
 * user what was lost. WaitingWrites holds the current list under a mutex and rewrites the record
 * when the list changes. At the next start the record is read into names, emptied, and the names
 * are put into a notice. In the file each name is a line, and the first zero byte ends the list.
 */
#include "waiting_writes.hpp"

#include "unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavro {
namespace {

// One change's name as shown to the user: one line, of a sensible length.
constexpr std::size_t longest_change = 200;

// Line breaks and zero bytes become blanks because the record uses them as separators and as its
// end.
std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text.substr(0, longest_change))
    line.push_back(c == '\n' || c == '\r' || c == '\0' ? ' ' : c);
  return line;
}

// The record's bytes: the lines that fit, then zeros up to the fixed size.
std::string record_bytes(const std::vector<std::string> &changes) {
  std::string bytes;
  for (const std::string &change : changes) {
    const std::string line = one_line(change) + "\n";
    // The comparison keeps at least one zero byte after the last line. The first name that does
    // not fit ends the list, even if a later one would be short enough.
    if (bytes.size() + line.size() >= waiting_writes_record_size)
      break;
    bytes += line;
  }
  // The full size is written each time, so nothing of a longer earlier list remains behind a
  // shorter one.
  bytes.resize(waiting_writes_record_size, '\0');
  return bytes;
}

bool write_all_at_start(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (wrote < 0 && errno == EINTR)
      continue;
    // Zero bytes written counts as failure too, as retrying could loop for ever.
    if (wrote <= 0)
      return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

} // namespace

std::filesystem::path waiting_writes_record(const std::filesystem::path &data_dir) {
  return data_dir / "unsaved-changes";
}

std::vector<std::string> take_waiting_writes_left(const std::filesystem::path &record) {
  std::vector<std::string> changes;
  bool reserved = false;
  {
    UniqueFd fd(::open(record.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd) {
      std::string bytes(waiting_writes_record_size, '\0');
      const ssize_t read = ::pread(fd.get(), bytes.data(), bytes.size(), 0);
      bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
      // A missing, unreadable or short file counts as not reserved and is written anew below.
      reserved = bytes.size() == waiting_writes_record_size;
      // Without a zero byte, find() gives npos and the minimum keeps the whole text; the search
      // for a line's end below relies on the same.
      bytes.resize(std::min(bytes.size(), bytes.find('\0')));
      std::size_t start = 0;
      while (start < bytes.size()) {
        const std::size_t end = std::min(bytes.size(), bytes.find('\n', start));
        if (end > start)
          changes.push_back(bytes.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  // Emptied, and its room taken for this run (made now, while there is room, when it is missing).
  if (!reserved || !changes.empty())
    write_waiting_writes(record, {});
  return changes;
}

bool write_waiting_writes(const std::filesystem::path &record, const std::vector<std::string> &changes) {
  // A failure to make the folder shows up as a failed open, and so as false.
  std::error_code ignored;
  std::filesystem::create_directories(record.parent_path(), ignored);
  // Never truncated: the bytes are overwritten where they lie.
  UniqueFd fd(::open(record.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  return fd && write_all_at_start(fd.get(), record_bytes(changes));
}

std::string waiting_writes_left_notice(const std::vector<std::string> &changes) {
  if (changes.empty())
    return {};
  std::string list;
  for (const std::string &change : changes)
    list += (list.empty() ? "" : "; ") + one_line(change);
  return "When Tavro last closed, these changes had not reached the disk and are lost: " + list;
}

// Until a path is given, set() keeps the list in memory only.
void WaitingWrites::keep_record_in(std::filesystem::path record) {
  std::lock_guard lock(mutex_);
  record_ = std::move(record);
}

void WaitingWrites::set(std::vector<std::string> changes) {
  std::lock_guard lock(mutex_);
  // An unchanged list costs no disk write.
  if (changes == changes_)
    return;
  changes_ = std::move(changes);
  // Writing under the lock keeps the records in the same order as the lists. The result is not
  // looked at, so list() stays current even when the disk refuses.
  if (!record_.empty())
    write_waiting_writes(record_, changes_);
}

std::vector<std::string> WaitingWrites::list() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

} // namespace tavro
