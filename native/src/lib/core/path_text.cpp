/*
 * Splits, folds and joins POSIX paths as plain text. normalize is the centre: it cuts the path
 * into views with parts_of, folds them on a stack and writes them out again, and join, resolve and
 * inside end in it. dirname, basename and extname do not fold; they cut at the last separator or
 * dot.
 */
#include "path_text.hpp"

namespace tavro::path_text {
namespace {

std::vector<std::string_view> parts_of(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The final part ends at path.size(), which puts start one past it and ends the loop. Empty
  // pieces are dropped, so "a//b/" gives "a" and "b".
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (end > start)
      parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The last part with its trailing separators dropped; the root and the empty path have none.
std::string_view last_part(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  if (path == "/")
    return {};
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::string normalize(std::string_view path) {
  const bool absolute = is_absolute(path);
  std::vector<std::string_view> kept;
  for (std::string_view part : parts_of(path)) {
    if (part == ".")
      continue;
    // A ".." takes back the part before it, unless that is itself a kept "..". Thus "a/../../b"
    // becomes "../b", while "/../b" becomes "/b".
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0)
      result += '/';
    result += kept[i];
  }
  return result.empty() ? "." : result;
}

std::string join(const std::vector<std::string> &parts) {
  std::string joined;
  for (const std::string &part : parts) {
    if (part.empty())
      continue;
    if (is_absolute(part) || joined.empty())
      joined = part;
    else
      joined += "/" + part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string> &parts, std::string_view working_dir) {
  std::vector<std::string> all{std::string(working_dir)};
  all.insert(all.end(), parts.begin(), parts.end());
  return join(all);
}

std::string dirname(std::string_view path) {
  while (path.size() > 1 && path.back() == '/')
    path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos)
    return ".";
  // Cutting "a//b" at its last slash leaves "a/", so separators are dropped once more. For "/a"
  // nothing is left, which means the root.
  std::string_view folder = path.substr(0, slash);
  while (folder.size() > 1 && folder.back() == '/')
    folder.remove_suffix(1);
  return folder.empty() ? "/" : std::string(folder);
}

std::string basename(std::string_view path, std::string_view suffix) {
  std::string_view name = last_part(path);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix))
    name.remove_suffix(suffix.size());
  return std::string(name);
}

std::string extname(std::string_view path) {
  const std::string_view name = last_part(path);
  const std::size_t dot = name.rfind('.');
  // The dot in ".." is found at index 1, so the test for 0 does not cover it.
  if (dot == std::string_view::npos || dot == 0 || name == "..")
    return {};
  return std::string(name.substr(dot));
}

Result<std::string> inside(std::string_view base, std::string_view relative) {
  if (is_absolute(relative))
    return fail("The path must be relative to the base folder, not absolute: " + std::string(relative));
  const std::string folded = normalize(relative);
  // Testing after folding lets "a/../b" through as "b" and refuses "a/../../b". The slash in "../"
  // keeps a plain name such as "..notes" allowed.
  if (folded == ".." || folded.starts_with("../"))
    return fail("The path climbs out of the base folder: " + std::string(relative));
  return folded == "." ? normalize(base) : join({std::string(base), folded});
}

} // namespace tavro::path_text
