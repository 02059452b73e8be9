/*
 * Reads the request line of a raw HTTP request, picks the code, error and state values out of its
 * query, and builds the page and reply text to send back. classify_request and request_target
 * first turn the bytes into valid UTF-8, because the word splitter steps by character. Names and
 * values stay views into that text until percent_decode copies the values into the strings of the
 * result. The functions share no state between calls.
 */
#include "oauth_redirect.hpp"

#include "utf8.hpp"

#include <glib.h>
#include <vector>

namespace tavro::oauth {
namespace {

// The Unicode White_Space property; GLib's g_unichar_isspace misses U+0085.
bool is_white_space(gunichar c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Words of valid UTF-8 text separated by runs of white space.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = std::string_view::npos;
  for (std::size_t i = 0; i < text.size();) {
    const gunichar c = g_utf8_get_char(text.data() + i);
    // Steps by whole characters, so that a multi-byte space such as U+00A0 is recognised as one.
    // On invalid UTF-8 the step could run past the end of the text.
    const std::size_t length = static_cast<std::size_t>(g_utf8_skip[static_cast<guchar>(text[i])]);
    if (is_white_space(c)) {
      if (word_start != std::string_view::npos)
        words.push_back(text.substr(word_start, i - word_start));
      word_start = std::string_view::npos;
    } else if (word_start == std::string_view::npos) {
      word_start = i;
    }
    i += length;
  }
  // Text that does not end in white space still has its last word open here.
  if (word_start != std::string_view::npos)
    words.push_back(text.substr(word_start));
  return words;
}

// The words point into `text`, which must outlive them.
std::vector<std::string_view> request_line_words(std::string_view text) {
  std::string_view line = text;
  // Without a line feed, find gives npos and substr keeps the whole text.
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r')
    line.remove_suffix(1);
  return split_words(line);
}

std::string_view query_of(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

// Calls visit(name, raw value) for every non-empty piece of the query.
template <class Visit> void for_each_parameter(std::string_view query, Visit visit) {
  // For "code=a=b&&state" this visits ("code", "a=b") and ("state", ""): only the first '=' of a
  // piece splits it, and the empty piece between the two '&' is skipped.
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    if (!piece.empty()) {
      const std::size_t equals = piece.find('=');
      visit(piece.substr(0, equals),
            equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1));
    }
    if (amp == std::string_view::npos)
      break;
    query.remove_prefix(amp + 1);
  }
}

bool is_result_parameter(std::string_view name) {
  return name == "code" || name == "error" || name == "state";
}

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Each character is looked at once, so the '&' of an entity written here is not escaped again.
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    default:
      out += c;
    }
  }
  return out;
}

} // namespace

Json oauth_result_payload(const OAuthResult &result) {
  // Json keeps its members sorted by key, which is exactly the order code, error, state.
  return Json{{"code", result.code}, {"error", result.error}, {"state", result.state}};
}

std::string percent_decode(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < value.size() && hex_digit_value(value[i + 1]) >= 0 &&
               hex_digit_value(value[i + 2]) >= 0) {
      // "%2B" gives 2 * 16 + 11 = 43, a literal '+'. It does not become a space, because the
      // result goes straight to the output and both digits are skipped.
      bytes += static_cast<char>(hex_digit_value(value[i + 1]) * 16 + hex_digit_value(value[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  // The repair waits until all bytes are decoded: "%C3%A9" is one character, but either byte alone
  // would be invalid.
  return to_valid_utf8(bytes);
}

std::string request_target(std::string_view request_text) {
  const std::string text = to_valid_utf8(request_text);
  const std::vector<std::string_view> words = request_line_words(text);
  return words.size() < 2 ? std::string("/") : std::string(words[1]);
}

OAuthResult parse_redirect_target(std::string_view target) {
  OAuthResult result;
  // Names are compared undecoded, just as in is_result_parameter, so a request classified as a
  // redirect has its parameter recognised here too.
  for_each_parameter(query_of(target), [&](std::string_view name, std::string_view value) {
    if (name == "code")
      result.code = percent_decode(value);
    else if (name == "error")
      result.error = percent_decode(value);
    else if (name == "state")
      result.state = percent_decode(value);
  });
  return result;
}

ClassifiedRequest classify_request(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  const std::vector<std::string_view> words = request_line_words(text);
  // This view points into text, which has to stay alive until parse_redirect_target has copied the
  // values out.
  const std::string_view target = words.size() < 2 ? std::string_view("/") : words[1];

  bool names_a_result = false;
  for_each_parameter(query_of(target), [&](std::string_view name, std::string_view) {
    names_a_result = names_a_result || is_result_parameter(name);
  });
  // Tested before the HTTP form, so "GET /?code=x" without a version word is still a redirect. The
  // name alone decides: "?state=" with an empty value counts as well.
  if (names_a_result)
    return {RequestKind::redirect, parse_redirect_target(target)};
  const bool looks_like_http = words.size() == 3 && words[2].starts_with("HTTP/");
  return {looks_like_http ? RequestKind::other_http_request : RequestKind::not_http, {}};
}

bool is_successful(const OAuthResult &result) {
  return result.error.empty() && !result.code.empty();
}

std::string result_page(const OAuthResult &result) {
  const bool success = is_successful(result);
  const std::string heading = success ? "\u2713 Tavro is now linked" : "\u2715 Linking failed";
  // The error comes from the request's query, so it is escaped before it goes into the markup; the
  // other texts are fixed.
  const std::string message = success ? "You can close this tab and return to Tavro."
                                      : escape_html(result.error) + ". You can close this tab and try again.";
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavro</title></head>"
         "<body style=\"font-family:-apple-system,Segoe UI,sans-serif;text-align:center;padding-top:90px;"
         "color:#2b2b2b\"><h2>" +
         heading + "</h2><p style=\"color:#666\">" + message + "</p></body></html>";
}

std::string http_reply(std::string_view status_line, std::string_view content_type, std::string_view body) {
  std::string reply = "HTTP/1.1 ";
  reply += status_line;
  reply += "\r\nContent-Type: ";
  reply += content_type;
  // The length counts bytes, not characters: the check mark in the success heading takes three
  // bytes in UTF-8.
  reply += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  reply += body;
  return reply;
}

} // namespace tavro::oauth
