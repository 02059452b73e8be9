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
  held_.reset();
  return answer;
}

void PageFetch::send(HttpRequest request, UnreadBodies &bodies,
                     const std::function<void(Result<HttpResponse>)> &head) {
  if (!held_)
    return head(fail("A request sent ahead of its body needs an id (rid)"));
  const std::uint64_t id = held_->id();
  std::optional<std::uint64_t> ticket;
  request.cancel = held_->cancel();
  request.on_head = [&](const HttpResponse &response) {
    // Kept before the page hears of the head, so that its request for the body always finds it.
    ticket = bodies.expect(id, held_->cancel());
    head(response);
  };
  Result<HttpResponse> answer = http_request(request);
  held_.reset();
  if (!ticket)
    return head(answer.ok() ? fail("The response ended before its head") : fail(answer.error()));
  if (answer.ok())
    bodies.arrive(id, *ticket, std::move(answer.value().body));
  else
    bodies.arrive(id, *ticket, fail(answer.error()));
}

} // namespace tavro
