// Stored book files: one file per library record in the data directory's "books" folder, named by id.
#pragma once

#include "lib/core/app_paths.hpp"
#include "lib/core/json.hpp"
#include "lib/core/result.hpp"

#include <string>

namespace tavro {

Result<void> book_save(const AppPaths &paths, const std::string &id, const Bytes &bytes);
Result<Bytes> book_load(const AppPaths &paths, const std::string &id);
Result<void> book_delete(const AppPaths &paths, const std::string &id);
Result<bool> book_exists(const AppPaths &paths, const std::string &id);

} // namespace tavro
