/*
 * Builds a glob from a file extension, spelling out both cases of each ASCII letter and passing
 * other bytes through.
 */
#include "file_filters.hpp"

namespace tavro {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string case_insensitive_glob(const std::string &extension) {
  // Returned early, since the loop would turn it into "*.[*]", which matches only names ending in
  // a literal star.
  if (extension == "*")
    return "*";
  std::string pattern = "*.";
  // For example, "mp3" gives "*.[mM][pP]3".
  for (const char c : extension) {
    if (is_ascii_letter(c)) {
      pattern += '[';
      pattern += lower(c);
      pattern += upper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']') {
      pattern += '[';
      pattern += c; // a glob character in an extension stands for itself
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

} // namespace tavro
