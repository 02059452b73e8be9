// Text on both sides of an HTTP exchange: HTML form bodies going out, response bodies coming in.
#pragma once

#include "json.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro {

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space becomes "+", every other
// byte becomes "%" and two upper-case hexadecimal digits; pairs are joined by "&".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>> &fields);

// The charset parameter of a Content-Type value ("text/plain; charset=ISO-8859-1" gives "ISO-8859-1"),
// or the empty text when it has none.
std::string charset_of_content_type(std::string_view content_type);

// A response body as text: a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE (and is dropped);
// otherwise the charset decides, UTF-8 when it is empty or not recognised. Invalid sequences become
// U+FFFD.
std::string decode_body_text(const Bytes &body, std::string_view charset);

} // namespace tavro
