// Changes the page could not store yet (the disk refused them, a full disk most often), as the page
// last listed them. The host asks before the window closes while any wait, and keeps the list in a
// record file whose room was taken while there was room: writing it in place needs no new space, so
// even on a full disk the next start can tell the user which changes never reached the disk, also
// after a kill or a crash.
#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tavro {

// The record's fixed size: every write fills exactly this much, so the file never grows.
inline constexpr std::size_t waiting_writes_record_size = 16384;

// Where the record lies in the application data directory.
std::filesystem::path waiting_writes_record(const std::filesystem::path &data_dir);

// Reads what the last run left in the record and empties it, keeping its room; none when the file
// is missing or empty. Every line is one change as the page named it.
std::vector<std::string> take_waiting_writes_left(const std::filesystem::path &record);

// Writes `changes` into the record in place, cut to its size; false when the file cannot be written.
bool write_waiting_writes(const std::filesystem::path &record, const std::vector<std::string> &changes);

// The user's notice for changes of the last run that never reached the disk; empty for none.
std::string waiting_writes_left_notice(const std::vector<std::string> &changes);

class WaitingWrites {
public:
  // The record this list is kept in; nothing is written before it is named.
  void keep_record_in(std::filesystem::path record);
  // The page's current list (empty once everything is stored); safe from any thread.
  void set(std::vector<std::string> changes);
  std::vector<std::string> list() const;

private:
  mutable std::mutex mutex_;
  std::filesystem::path record_;
  std::vector<std::string> changes_;
};

} // namespace tavro
