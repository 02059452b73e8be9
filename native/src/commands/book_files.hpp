// Stored book files: one file per library record in the data directory's "books" folder, named by id.
#pragma once

#include "lib/core/app_paths.hpp"
#include "lib/core/file_reads.hpp"
#include "lib/core/json.hpp"
#include "lib/core/result.hpp"

#include <string>

namespace tavro {

Result<void> book_save(const AppPaths &paths, const std::string &id, const Bytes &bytes);
// Stores as the book `id` the file at `source` that the host read for the page, without the page
// sending its bytes back; refused with source_changed_text unless the file is still exactly what was
// read (checked before and after the copy), so the caller can send the bytes instead.
Result<void> book_save_copy(const AppPaths &paths, const std::string &id, const std::filesystem::path &source,
                            const FileReads &reads);
Result<Bytes> book_load(const AppPaths &paths, const std::string &id);
Result<void> book_delete(const AppPaths &paths, const std::string &id);
Result<bool> book_exists(const AppPaths &paths, const std::string &id);

} // namespace tavro
