// One remote request of the page, made by the HTTP client and held under the id the page gave it
// (if any) from the moment the call arrives until it has its answer, so that a cancel by that id,
// however soon it follows the call, stops it. Made in one step (the answer holds the body) or in
// two (the head is answered as soon as it is in; the body is kept for the page to take).
#pragma once

#include "http_cancel.hpp"
#include "http_client.hpp"
#include "unread_bodies.hpp"

#include <cstdint>
#include <optional>

namespace tavro {

class PageFetch {
public:
  // Fails, without a request, when the id is held by a request still running.
  static Result<PageFetch> hold(RequestsInFlight &flights, std::optional<std::uint64_t> id);

  // Makes the request (once) and gives up the id when it has its answer.
  Result<HttpResponse> run(HttpRequest request);

  // Makes the request (once, and only under an id) and calls `head` exactly once: with the
  // response's head (its body empty) as soon as that is in, or with the failure that came first.
  // The body is then read and kept in `bodies` under the id, and the id given up when it is in.
  void send(HttpRequest request, UnreadBodies &bodies, const std::function<void(Result<HttpResponse>)> &head);

private:
  std::optional<RequestsInFlight::Entry> held_;
};

} // namespace tavro
