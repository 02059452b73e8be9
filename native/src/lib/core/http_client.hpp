// A synchronous HTTP client on libsoup: one request, its own session and main context, and a bounded
// wait. It serves the token relay and the page's remote requests; it keeps nothing between calls
// (no cookies, no cache, no connections).
#pragma once

#include "address_guard.hpp"
#include "http_cancel.hpp"
#include "json.hpp"
#include "result.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpResponse;

struct HttpRequest {
  std::string method = "GET";
  std::string url; // absolute http: or https: URL
  HttpHeaders headers;
  std::optional<Bytes> body;
  // The whole exchange, redirects and body included; its expiry is reported as a transport failure.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  bool follow_redirects = true;
  // The largest body the caller takes. A body announced or found to be larger fails the request
  // with body_limit_text, and the client stops reading at that point: no more than this is held.
  std::optional<std::size_t> max_body_bytes;
  // When set and cancelled (from any thread), the request stops where it is and fails with
  // http_cancelled_text.
  std::shared_ptr<const HttpCancel> cancel;
  // When set, the URL and every redirect's are checked by it before they are requested, and each
  // connection's address, once the name is resolved, before anything is sent; a refusal fails the
  // request with the guard's text.
  std::shared_ptr<const AddressGuard> guard;
};

struct HttpResponse {
  unsigned status = 0;
  std::string status_text;
  std::string url; // after redirects
  HttpHeaders headers;
  Bytes body;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// "File too large (>200MB). Try a smaller file." for a limit of 200 MiB: the words with which the
// reader refuses a file over its limit, so that a download refused here reads the same.
std::string body_limit_text(std::size_t limit);

// Fails with the client's description of a transport failure (a URL that does not parse, name
// resolution, connection, TLS, time-out) or http_cancelled_text when its caller stopped it. Any HTTP status,
// also 4xx and 5xx, is a response.
Result<HttpResponse> http_request(const HttpRequest &request);

} // namespace tavro
