/*
 * Turns form fields into a request body, and response bytes into UTF-8 text. For a response, one
 * function takes the charset label out of the Content-Type value and another picks a decoder. A
 * byte-order mark wins over the label; without one, the label is normalised and mapped to a
 * built-in decoder or to the system converter. Each path substitutes U+FFFD or falls back to UTF-8
 * instead of reporting an error, so callers always get a string. Nothing is kept between calls.
 */
#include "http_text.hpp"

#include "utf8.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <glib.h>
#include <iterator>
#include <vector>

namespace tavro {
namespace {

enum class Encoding { utf8, utf16le, utf16be, windows1252, other };

// Lower-cases ASCII only, whatever the locale. The label tables hold lower-case entries, so a
// label has to pass through here before it is looked up.
std::string lower_trimmed(std::string_view text) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_space(text.back()))
    text.remove_suffix(1);
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) { return g_ascii_tolower(c); });
  return out;
}

// Labels as a browser reads them: Latin-1 and ASCII mean windows-1252, a superset that gives the
// bytes 0x80 to 0x9F their printable meaning.
Encoding encoding_of_label(const std::string &label) {
  static constexpr std::string_view utf8_labels[] = {"utf-8",         "utf8",          "unicode-1-1-utf-8",
                                                     "unicode11utf8", "unicode20utf8", "x-unicode20utf8"};
  static constexpr std::string_view latin1_labels[] = {
      "iso-8859-1", "iso8859-1",      "iso88591",     "iso_8859-1", "iso_8859-1:1987", "latin1",
      "l1",         "cp819",          "ibm819",       "iso-ir-100", "csisolatin1",     "us-ascii",
      "ascii",      "ansi_x3.4-1968", "windows-1252", "cp1252",     "x-cp1252"};
  const auto is_one_of = [&](const auto &labels) {
    return std::find(std::begin(labels), std::end(labels), label) != std::end(labels);
  };
  // A missing charset arrives as an empty label and is read as UTF-8.
  if (label.empty() || is_one_of(utf8_labels))
    return Encoding::utf8;
  // Plain "utf-16" states no byte order; little-endian is assumed, since decode_body_text has
  // already dealt with any byte-order mark.
  if (label == "utf-16le" || label == "utf-16" || label == "unicode" || label == "ucs-2")
    return Encoding::utf16le;
  if (label == "utf-16be" || label == "unicodefffe")
    return Encoding::utf16be;
  if (is_one_of(latin1_labels))
    return Encoding::windows1252;
  return Encoding::other;
}

void append_utf8(std::string &out, gunichar c) {
  // Six bytes is the most g_unichar_to_utf8 writes. It adds no terminating zero, so the returned
  // length bounds the append.
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

constexpr gunichar replacement_character = 0xFFFD;

std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size());
  // Reads bytes i and i + 1, so the caller checks that both exist. The unsigned casts keep bytes
  // from 0x80 up from sign-extending into the other half.
  const auto unit_at = [&](std::size_t i) -> gunichar {
    const auto first = static_cast<unsigned char>(bytes[i]),
               second = static_cast<unsigned char>(bytes[i + 1]);
    return little_endian ? (second << 8 | first) : (first << 8 | second);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const gunichar unit = unit_at(i);
    // A high surrogate needs a whole second unit after it; at the end of the input it falls
    // through and becomes U+FFFD.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const gunichar low = unit_at(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Skips the low surrogate, on top of the loop's own step of two.
        i += 2;
        continue;
      }
    }
    // An unpaired surrogate costs only its own unit; the unit after it is decoded afresh on the
    // next pass.
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? replacement_character : unit);
  }
  if (i < bytes.size()) // an odd byte at the end
    append_utf8(out, replacement_character);
  return out;
}

std::string decode_windows1252(std::string_view bytes) {
  // 0x80 to 0x9F; the five holes of the code page stand for the C1 controls of the same value.
  static constexpr std::array<gunichar, 32> high = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // Outside the table a byte is its own code point: 0xE9 becomes U+00E9, while 0x80 becomes
    // U+20AC.
    append_utf8(out, byte >= 0x80 && byte <= 0x9F ? high[byte - 0x80] : byte);
  }
  return out;
}

// Any other charset the system's converter knows; a byte it cannot convert becomes U+FFFD and
// conversion goes on after it. An unknown charset falls back to UTF-8.
std::string decode_with_iconv(std::string_view bytes, const std::string &label) {
  GIConv converter = g_iconv_open("UTF-8", label.c_str());
  if (converter == reinterpret_cast<GIConv>(-1))
    return to_valid_utf8(bytes);
  std::string out;
  std::vector<char> input(bytes.begin(), bytes.end());
  char *in = input.data();
  gsize in_left = input.size();
  char buffer[4096];
  // Each pass converts as much as fits in the buffer, and g_iconv moves the input pointer and
  // count forward by what it consumed.
  while (in_left > 0) {
    char *out_position = buffer;
    gsize out_left = sizeof buffer;
    const gsize result = g_iconv(converter, &in, &in_left, &out_position, &out_left);
    out.append(buffer, static_cast<std::size_t>(out_position - buffer));
    // E2BIG only means the buffer is full, so the next pass resumes there. Any other failure, a
    // sequence cut off at the end included, skips one byte, which guarantees that the loop ends.
    if (result == static_cast<gsize>(-1) && errno != E2BIG) {
      append_utf8(out, replacement_character);
      ++in;
      --in_left;
    }
  }
  g_iconv_close(converter);
  return to_valid_utf8(out);
}

} // namespace

std::string form_urlencode(const std::vector<std::pair<std::string, std::string>> &fields) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const auto encode = [](std::string &out, std::string_view text) {
    // Works on bytes, not characters: a UTF-8 "é" becomes "%C3%A9".
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (g_ascii_isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
        out += c;
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 0x0F];
      }
    }
  };
  std::string body;
  for (const auto &[name, value] : fields) {
    // The "=" is written even for an empty name and value, so a non-empty body reliably means that
    // a pair came before.
    if (!body.empty())
      body += '&';
    encode(body, name);
    body += '=';
    encode(body, value);
  }
  return body;
}

std::string charset_of_content_type(std::string_view content_type) {
  std::size_t semicolon = content_type.find(';');
  while (semicolon != std::string_view::npos) {
    content_type.remove_prefix(semicolon + 1);
    // Found again before any continue, so each round moves on to the next parameter. With no
    // further semicolon, substr takes the rest and the loop then stops.
    semicolon = content_type.find(';');
    const std::string_view parameter = content_type.substr(0, semicolon);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos || lower_trimmed(parameter.substr(0, equals)) != "charset")
      continue;
    std::string value = lower_trimmed(parameter.substr(equals + 1));
    // The length check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::string decode_body_text(const Bytes &body, std::string_view charset) {
  std::string_view bytes(reinterpret_cast<const char *>(body.data()), body.size());
  if (bytes.starts_with("\xEF\xBB\xBF"))
    return to_valid_utf8(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE"))
    return decode_utf16(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF"))
    return decode_utf16(bytes.substr(2), false);

  const std::string label = lower_trimmed(charset);
  switch (encoding_of_label(label)) {
  case Encoding::utf8:
    return to_valid_utf8(bytes);
  case Encoding::utf16le:
    return decode_utf16(bytes, true);
  case Encoding::utf16be:
    return decode_utf16(bytes, false);
  case Encoding::windows1252:
    return decode_windows1252(bytes);
  case Encoding::other:
    return decode_with_iconv(bytes, label);
  }
  // Each enumerator returns above; this covers a value outside the enumeration.
  return to_valid_utf8(bytes);
}

} // namespace tavro
