// Path operations on text alone, for the page's path namespace: POSIX paths ("/" the only
// separator), as the desktop has them. No file is looked at; ".." is folded by the text, not by
// following links.
#pragma once

#include "result.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace tavro::path_text {

bool is_absolute(std::string_view path);
// Folds "." and "..", repeated and trailing separators: "a//b/../c/" is "a/c". ".." above the root
// stays at the root; above a relative start it is kept ("../a"). An empty path is ".".
std::string normalize(std::string_view path);
// The parts, each after the one before, normalised; an absolute part starts afresh from it
// (join("a", "/b") is "/b"). No parts: ".".
std::string join(const std::vector<std::string> &parts);
// The parts joined onto `working_dir` (an absolute path), normalised: always absolute.
std::string resolve(const std::vector<std::string> &parts, std::string_view working_dir);
// The folder part: "/a/b" is "/a", "b" is ".", "/" is "/".
std::string dirname(std::string_view path);
// The last part, without a trailing separator; without `suffix` too when it ends so (and is not all
// of it).
std::string basename(std::string_view path, std::string_view suffix = {});
// The last part's extension from its last ".", dot included: "a.tar.gz" gives ".gz", "a." gives ".";
// empty when there is none ("a", ".profile", "..").
std::string extname(std::string_view path);

// `relative` under `base` (an absolute folder): refused when `relative` is absolute or climbs out.
Result<std::string> inside(std::string_view base, std::string_view relative);

} // namespace tavro::path_text
