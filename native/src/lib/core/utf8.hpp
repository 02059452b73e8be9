#pragma once

#include <string>
#include <string_view>

namespace tavro {

// Whether every byte sequence of the text is valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

// Returns the text with every byte sequence that is not valid UTF-8 replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// The value of a hexadecimal digit (either case), or -1 for any other character.
int hex_digit_value(char c);

// Percent-decodes a URL path; the decoded bytes are then made valid UTF-8 as above.
std::string percent_decode(std::string_view text);

} // namespace tavro
