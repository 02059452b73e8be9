// One remote request of the page, made by the HTTP client and held under the id the page gave it
// (if any) from the moment the call arrives until it has its answer, so that a cancel by that id,
// however soon it follows the call, stops it.
#pragma once

#include "http_cancel.hpp"
#include "http_client.hpp"

#include <cstdint>
#include <optional>

namespace tavro {

class PageFetch {
public:
  // Fails, without a request, when the id is held by a request still running.
  static Result<PageFetch> hold(RequestsInFlight &flights, std::optional<std::uint64_t> id);

  // Makes the request (once) and gives up the id when it has its answer.
  Result<HttpResponse> run(HttpRequest request);

private:
  std::optional<RequestsInFlight::Entry> held_;
};

} // namespace tavro
