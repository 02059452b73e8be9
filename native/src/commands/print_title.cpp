/*
 * Turns a book title into a file name by walking its UTF-8 text one code point at a time, keeping
 * or replacing each, then trimming spaces and adding the extension. GLib's general categories
 * settle most letters and numbers, and a range table is searched for the rest.
 */
#include "print_title.hpp"

#include <algorithm>
#include <glib.h>
#include <iterator>

namespace tavro {
namespace {

// Both ends belong to the range.
struct CodePointRange {
  char32_t first;
  char32_t last;
};

// GLib knows the general categories but not the Alphabetic property, which also takes in the marks
// listed here (Devanagari vowel signs, Arabic harakat, circled letters and the like).
constexpr CodePointRange other_alphabetic[] = {
#include "other_alphabetic_ranges.inc"
};

// Finds the first range that starts after the code point; only the one before it can contain the
// code point. With ranges 10-20 and 30-40, 35 lands in the second and is accepted, while 25 is
// tested against 10-20 and refused. The table must stay sorted and free of overlaps.
bool is_other_alphabetic(char32_t code_point) {
  const auto after =
      std::upper_bound(std::begin(other_alphabetic), std::end(other_alphabetic), code_point,
                       [](char32_t c, const CodePointRange &range) { return c < range.first; });
  return after != std::begin(other_alphabetic) && code_point <= std::prev(after)->last;
}

bool is_kept(char32_t code_point) {
  return code_point == U' ' || code_point == U'-' || code_point == U'_' ||
         is_unicode_letter_or_number(code_point);
}

} // namespace

bool is_unicode_letter_or_number(char32_t code_point) {
  switch (g_unichar_type(static_cast<gunichar>(code_point))) {
  case G_UNICODE_UPPERCASE_LETTER:
  case G_UNICODE_LOWERCASE_LETTER:
  case G_UNICODE_TITLECASE_LETTER:
  case G_UNICODE_MODIFIER_LETTER:
  case G_UNICODE_OTHER_LETTER:
  case G_UNICODE_DECIMAL_NUMBER:
  case G_UNICODE_LETTER_NUMBER:
  case G_UNICODE_OTHER_NUMBER:
    return true;
  default:
    return is_other_alphabetic(code_point);
  }
}

std::string clean_print_title(std::string_view title) {
  std::string cleaned;
  cleaned.reserve(title.size());
  for (std::size_t i = 0; i < title.size();) {
    const gunichar code_point =
        g_utf8_get_char_validated(title.data() + i, static_cast<gssize>(title.size() - i));
    // GLib answers -1 for an invalid sequence and -2 for one cut off at the end. Skipping a single
    // byte lets decoding resume at the next valid character.
    if (code_point == static_cast<gunichar>(-1) || code_point == static_cast<gunichar>(-2)) {
      cleaned.push_back('_');
      ++i;
      continue;
    }
    const std::size_t length = static_cast<std::size_t>(g_utf8_skip[static_cast<guchar>(title[i])]);
    if (is_kept(code_point))
      cleaned.append(title.substr(i, length));
    else
      cleaned.push_back('_');
    i += length;
  }
  // Only spaces can stand at either end now: every other white space has become "_".
  const std::size_t first = cleaned.find_first_not_of(' ');
  // An empty or all-space title ends here, and print_copy_file_name then uses its fallback name.
  if (first == std::string::npos)
    return {};
  return cleaned.substr(first, cleaned.find_last_not_of(' ') - first + 1);
}

std::string print_copy_file_name(std::string_view title) {
  const std::string cleaned = clean_print_title(title);
  // Dots and slashes are already replaced, so "../x" gives "___x.pdf".
  return cleaned.empty() ? "book.pdf" : cleaned + ".pdf";
}

} // namespace tavro
