// A look at the library database before anything opens it. SQLite treats an empty file as a new
// database and refuses one that is not a database only when a statement runs, so a damaged file
// would either become an empty library without a word or fail every save of the run.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// A database file that is empty, is not an SQLite database, or is cut short of the size its header
// gives is moved aside as "<name>.damaged" (or "<name>.damaged-2", ...) together with its journal
// files, so that a new database starts in its place and the damaged one is never written over.
// Answers the notice for the user, or none when the file is sound, missing, or cannot be looked at.
std::optional<std::string> set_aside_damaged_database(const std::filesystem::path &folder,
                                                      const std::string &name);

} // namespace tavro
