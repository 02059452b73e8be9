#include "launch_file.hpp"

#include "utf8.hpp"

#include <string_view>
#include <utility>

namespace tavro {
namespace {

char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool ends_with_ignoring_ascii_case(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size())
    return false;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (ascii_lower(tail[i]) != suffix[i])
      return false;
  return true;
}

} // namespace

void PendingOpen::set(std::string path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

bool PendingOpen::hand_over(std::string path) {
  std::lock_guard lock(mutex_);
  if (taken_)
    return false;
  handed_.push_back(std::move(path));
  return true;
}

std::optional<std::string> PendingOpen::take() {
  std::lock_guard lock(mutex_);
  taken_ = true;
  std::optional<std::string> first = std::move(path_);
  path_.reset();
  if (!first && !handed_.empty()) {
    first = std::move(handed_.front());
    handed_.erase(handed_.begin());
  }
  return first;
}

std::vector<std::string> PendingOpen::take_handed() {
  std::lock_guard lock(mutex_);
  return std::exchange(handed_, {});
}

bool PendingOpen::taken() {
  std::lock_guard lock(mutex_);
  return taken_;
}

bool names_openable_document(const std::string &argument) {
  // The path travels to the page as JSON text, so it has to be valid UTF-8; a path spelled with
  // replacement characters would name another file, hence such an argument simply does not match.
  if (to_valid_utf8(argument) != argument)
    return false;
  // Comparing only ASCII letters case-insensitively gives the same answer as full Unicode lower-casing
  // here: the extensions are plain ASCII, and the only non-ASCII character whose lower case is an ASCII
  // letter (KELVIN SIGN, lower-cased to "k") cannot occur in any of them.
  for (const char *extension : open_with_extensions)
    if (ends_with_ignoring_ascii_case(argument, std::string(".") + extension))
      return true;
  return false;
}

void capture_launch_file(const std::vector<std::string> &args, PendingOpen &pending,
                         const std::filesystem::path &working_dir) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!names_openable_document(args[i]))
      continue;
    const std::filesystem::path given(args[i]);
    // Not folded: ".." after a symbolic link must mean what it means on disk; the file scope
    // resolves the path before anything is read.
    if (given.is_relative() && !working_dir.empty() && working_dir.is_absolute())
      pending.set((working_dir / given).string());
    else
      pending.set(args[i]);
    return;
  }
}

} // namespace tavro
