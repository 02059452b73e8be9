/*
 * Ties an optional entry among the running requests to one HTTP request, which takes its cancel
 * handle from that entry.
 */
#include "page_fetch.hpp"

namespace tavro {

Result<PageFetch> PageFetch::hold(RequestsInFlight &flights, std::optional<std::uint64_t> id) {
  PageFetch fetch;
  if (id) {
    auto entry = flights.start(*id);
    if (!entry)
      return fail(entry.error());
    fetch.held_.emplace(std::move(entry).value());
  }
  return fetch;
}

Result<HttpResponse> PageFetch::run(HttpRequest request) {
  if (held_)
    request.cancel = held_->cancel();
  Result<HttpResponse> answer = http_request(request);
  // Released on failure as well as success, since both come back as a value.
  held_.reset();
  return answer;
}

} // namespace tavro
