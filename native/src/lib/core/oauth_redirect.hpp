// The OAuth redirect as the loopback listener sees it: which request it is, the three values of its
// query, and the small page that the browser tab shows afterwards. No sockets here.
#pragma once

#include "json.hpp"

#include <string>
#include <string_view>

namespace tavro::oauth {

// The payload of the `oauth-code` event; an absent parameter is the empty text.
struct OAuthResult {
  std::string code;
  std::string error;
  std::string state;

  bool operator==(const OAuthResult &) const = default;
};

// {"code":…,"error":…,"state":…}, always all three keys, in that order.
Json oauth_result_payload(const OAuthResult &result);

// Decodes one query value: "+" is a space, "%" and two hexadecimal digits (either case) is that byte,
// any other "%" stays; the bytes are then read as UTF-8 with invalid sequences replaced by U+FFFD.
std::string percent_decode(std::string_view value);

// The second word of the request line (white space being any Unicode white space), or "/" when the
// request is empty or its first line has fewer than two words.
std::string request_target(std::string_view request_text);

// The decoded `code`, `error` and `state` of the target's query; a later occurrence of a name wins.
OAuthResult parse_redirect_target(std::string_view target);

// What one connection asked for. Only a redirect (a request whose query names `code`, `error` or
// `state`) ends the listener; anything else (a port scan, a favicon request, stray bytes) is answered
// and forgotten, so that it cannot use up the listener before the browser's redirect arrives.
enum class RequestKind { redirect, other_http_request, not_http };

struct ClassifiedRequest {
  RequestKind kind = RequestKind::not_http;
  OAuthResult result;
};

// `bytes` is what was read from the connection; it need not be valid UTF-8.
ClassifiedRequest classify_request(std::string_view bytes);

// Success when `error` is empty and `code` is not.
bool is_successful(const OAuthResult &result);

// The result page; the error text is escaped, so it always shows as plain text.
std::string result_page(const OAuthResult &result);

// A whole HTTP/1.1 reply that closes the connection, e.g. status_line "200 OK".
std::string http_reply(std::string_view status_line, std::string_view content_type, std::string_view body);

} // namespace tavro::oauth
