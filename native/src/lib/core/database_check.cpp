/*
 * Judges a database file by its size, its header and a trial read, and renames it when it is found
 * damaged. damage_of runs the cheap checks first and opens the file through SQLite, read-only,
 * only when they pass. Failures that do not prove damage, such as a file that cannot be opened,
 * count as no damage and leave it in place. set_aside_damaged_database then looks for a free name
 * and words the notice. It has to run before the library is opened, since it moves files by name.
 */
#include "database_check.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <unistd.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t header_size = 100;
constexpr char header_text[] = "SQLite format 3"; // followed by a NUL

// The most significant byte comes first: the bytes 0x10 0x00 give 4096.
std::uint32_t big_endian(const std::array<unsigned char, header_size> &header, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i)
    value = (value << 8) | header[at + static_cast<std::size_t>(i)];
  return value;
}

enum class Damage { none, empty, unreadable };

Damage damage_of(const fs::path &file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  if (error)
    return Damage::none; // missing, or not ours to judge
  if (size == 0)
    return Damage::empty;

  std::array<unsigned char, header_size> header{};
  {
    std::ifstream in(file, std::ios::binary);
    if (!in)
      return Damage::none;
    in.read(reinterpret_cast<char *>(header.data()), header.size());
    if (static_cast<std::size_t>(in.gcount()) < header.size())
      return Damage::unreadable;
  }
  // The array's end lies past its closing NUL, so 16 bytes are compared and the NUL is part of the
  // match.
  if (!std::equal(std::begin(header_text), std::end(header_text), header.begin()))
    return Damage::unreadable;

  // A journal left by an interrupted write is SQLite's to apply: the file may look short until then.
  fs::path journal = file, wal = file;
  journal += "-journal";
  wal += "-wal";
  if (fs::exists(journal, error) || fs::exists(wal, error))
    return Damage::none;

  std::uint64_t page_size = big_endian(header, 16, 2);
  // The field has two bytes and cannot hold 65536, so the format writes 1 for it.
  if (page_size == 1)
    page_size = 65536;
  // With pages of 4096 bytes and a count of 10, a file under 40960 bytes is cut short; a longer
  // one passes.
  const std::uint32_t pages = big_endian(header, 28, 4);
  // The page count in the header is valid while the write counter matches the one it was set with.
  if (pages != 0 && big_endian(header, 92, 4) == big_endian(header, 24, 4) && size < page_size * pages)
    return Damage::unreadable;

  sqlite3 *raw = nullptr;
  const int opened = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  // SQLite can hand back a handle even when opening fails, so it is owned before the result is
  // looked at.
  std::unique_ptr<sqlite3, int (*)(sqlite3 *)> handle(raw, sqlite3_close_v2);
  if (opened != SQLITE_OK)
    return Damage::none;
  // Opening reads little or nothing of the file; reading the schema makes SQLite check it.
  const int read =
      sqlite3_exec(handle.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  // The low byte is the primary code, so extended codes count too. Others, such as a locked
  // database, are no proof of damage.
  const int code = read & 0xff;
  return code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? Damage::unreadable : Damage::none;
}

// Moves `from` to `to` unless `to` exists; false when `to` is taken.
bool move_without_replacing(const fs::path &from, const fs::path &to, std::error_code &error) {
  // A false answer with error clear means the name is taken; with error set, the move failed. The
  // caller relies on this to choose between the next name and giving up.
  error.clear();
  // link refuses an existing target in the same step that creates the name, where a plain rename
  // would replace it.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST)
    return false;
  // A file system without hard links.
  if (fs::exists(to, error))
    return false;
  fs::rename(from, to, error);
  return !error;
}

} // namespace

std::optional<std::string> set_aside_damaged_database(const fs::path &folder, const std::string &name) {
  const fs::path file = folder / name;
  const Damage damage = damage_of(file);
  if (damage == Damage::none)
    return std::nullopt;

  // The names tried run from ".damaged" through ".damaged-2" up to ".damaged-99".
  for (int attempt = 1; attempt < 100; ++attempt) {
    fs::path kept = file;
    kept += attempt == 1 ? ".damaged" : ".damaged-" + std::to_string(attempt);
    std::error_code error;
    if (!move_without_replacing(file, kept, error)) {
      if (error)
        return "The library database " + name + " is damaged and could not be set aside (" + error.message() +
               "); the library cannot be used until it is mended or removed.";
      continue;
    }
    // SQLite finds these files by the database's name, so they take the new name too: they stay
    // with the kept copy and are not met by the new database.
    for (const char *suffix : {"-journal", "-wal", "-shm"}) {
      fs::path from = file, to = kept;
      from += suffix;
      to += suffix;
      if (fs::exists(from, error))
        (void)move_without_replacing(from, to, error);
    }
    const std::string what =
        damage == Damage::empty ? "was empty (0 bytes)" : "was damaged and could not be read";
    return "The library database " + name + " " + what + ". It is kept as " + kept.filename().string() +
           " and a new, empty library was started.";
  }
  return "The library database " + name + " is damaged, and too many damaged copies are kept already.";
}

} // namespace tavro
