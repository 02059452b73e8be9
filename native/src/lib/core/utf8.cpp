/*
 * Checks and repairs UTF-8 with one shared step that measures the sequence at a position. The
 * validity test stops at the first bad position, while the repair replaces the byte there and goes
 * on. Percent-decoding gathers raw bytes first and repairs them at the end.
 */
#include "utf8.hpp"

#include <cstdint>

namespace tavro {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at bytes[i], or 0 when it is not one.
std::size_t valid_sequence_length(std::string_view bytes, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  const std::uint8_t lead = byte(i);
  if (lead < 0x80)
    return 1;
  std::size_t length = 0;
  // Only the second byte's range depends on the lead byte; later bytes are always 0x80 to 0xBF.
  std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0; // overlong
    if (lead == 0xED)
      high = 0x9F; // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // Below 0x90 the form would be overlong; after 0xF4, anything above 0x8F would pass U+10FFFF.
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > bytes.size())
    return 0;
  if (byte(i + 1) < low || byte(i + 1) > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
      return 0;
  return length;
}

} // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = valid_sequence_length(bytes, i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    if (const std::size_t length = valid_sequence_length(bytes, i)) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(replacement);
      // One byte is skipped at a time, so a cut-off E2 82 at the end becomes two replacement
      // characters.
      ++i;
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string raw;
  raw.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hexadecimal escape, such as "%4" or "%zz", stays as written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_digit_value(text[i + 1]), low = hex_digit_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        raw.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    raw.push_back(text[i]);
  }
  // Repair has to wait until here, since one character may span several escapes: "%C3%A9" is a
  // single letter.
  return to_valid_utf8(raw);
}

} // namespace tavro
