// The page's two-step fetch against real servers on 127.0.0.1: the head is answered as soon as it
// is in and the body kept until the page takes it, within the same limit as a one-step fetch; a body
// never taken is freed by count and by age; cancels between the head and the body, and cancels that
// reach the host before their request, stop what they name.
#include "fake_http_server.hpp"
#include "half_body_server.hpp"
#include "lib/core/page_fetch.hpp"
#include "lib/core/service_requests.hpp"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace tavro {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::HalfBodyServer;

// One generous bound for every wait on something that can be observed.
constexpr auto observable = std::chrono::seconds(30);

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  std::function<std::chrono::steady_clock::time_point()> function() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

// One fetch_send as the HTTP service makes it: the id is taken first, the request made elsewhere.
// `head` is ready when the head (or the failure that came before it) is; `done` when the body is in.
struct Sent {
  std::future<Result<HttpResponse>> head;
  std::future<void> done;
};

Sent send_in_flight(RequestsInFlight &flights, UnreadBodies &bodies, std::uint64_t id, HttpRequest request) {
  auto promise = std::make_shared<std::promise<Result<HttpResponse>>>();
  Sent sent{.head = promise->get_future(), .done = {}};
  auto held = PageFetch::hold(flights, id);
  if (!held) {
    promise->set_value(fail(held.error()));
    sent.done = std::async(std::launch::deferred, [] {});
    return sent;
  }
  sent.done = std::async(std::launch::async, [fetch = std::make_shared<PageFetch>(std::move(held).value()),
                                              &bodies, request = std::move(request), promise]() mutable {
    fetch->send(std::move(request), bodies, [&](Result<HttpResponse> head) { promise->set_value(head); });
  });
  return sent;
}

HttpRequest request_for(const std::string &url, std::optional<std::size_t> limit = std::nullopt) {
  return {.url = url, .timeout = std::chrono::minutes(2), .max_body_bytes = limit};
}

// What a fetch_read_body is answered with.
std::future<Result<Bytes>> take_body(UnreadBodies &bodies, std::uint64_t id) {
  auto promise = std::make_shared<std::promise<Result<Bytes>>>();
  auto future = promise->get_future();
  const Result<void> waiting =
      bodies.take(id, [promise](Result<Bytes> body) { promise->set_value(std::move(body)); });
  if (!waiting.ok())
    promise->set_value(fail(waiting.error()));
  return future;
}

std::string text_of(const Bytes &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(TwoStepFetch, TheHeadComesFirstAndTheBodyWhenAskedForWithinTheLimit) {
  struct Case {
    const char *name;
    FakeResponse response;
    std::optional<std::size_t> limit;
    std::optional<std::string> body; // nothing: the reading fails with `failure`
    std::string failure;
  };
  const Case cases[] = {
      {"head then body",
       {.status = 201, .reason = "Created", .headers = {{"X-Book", "Emma"}}, .body = "chapter one"},
       std::nullopt,
       "chapter one",
       ""},
      {"empty body", {.status = 200, .body = ""}, std::nullopt, "", ""},
      {"body at the limit", {.body = "1234"}, 4, "1234", ""},
      {"body over the limit", {.body = "12345"}, 4, std::nullopt, body_limit_text(4)},
      {"a limit below a mebibyte, told in bytes",
       {.body = std::string(2048, 'x')},
       1024,
       std::nullopt,
       "File too large (>1024 bytes). Try a smaller file."},
  };
  std::uint64_t id = 100;
  for (const Case &c : cases) {
    FakeHttpServer server([&](const FakeRequest &) { return c.response; });
    RequestsInFlight flights;
    UnreadBodies bodies;
    Sent sent = send_in_flight(flights, bodies, ++id, request_for(server.url("/book"), c.limit));
    ASSERT_EQ(sent.head.wait_for(observable), std::future_status::ready) << c.name;
    Result<HttpResponse> head = sent.head.get();
    ASSERT_TRUE(head.ok()) << c.name << ": " << head.error();
    EXPECT_EQ(head.value().status, static_cast<unsigned>(c.response.status)) << c.name;
    EXPECT_EQ(head.value().status_text, c.response.reason) << c.name;
    EXPECT_EQ(head.value().url, server.url("/book")) << c.name;
    EXPECT_TRUE(head.value().body.empty()) << c.name << ": the head carries no body";
    for (const auto &[name, value] : c.response.headers)
      EXPECT_EQ(head.value().header(name).value_or(""), value) << c.name;

    std::future<Result<Bytes>> body = take_body(bodies, id);
    ASSERT_EQ(body.wait_for(observable), std::future_status::ready) << c.name;
    Result<Bytes> read = body.get();
    if (c.body) {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
      EXPECT_EQ(text_of(read.value()), *c.body) << c.name;
    } else {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), c.failure) << c.name;
    }
    sent.done.wait();
    // Taken once: the host keeps nothing after it.
    EXPECT_EQ(bodies.size(), 0u) << c.name;
    EXPECT_EQ(flights.size(), 0u) << c.name;
    Result<Bytes> again = take_body(bodies, id).get();
    ASSERT_FALSE(again.ok()) << c.name;
    EXPECT_EQ(again.error(), "No response body is waiting under the id " + std::to_string(id) +
                                 " (it was read, cancelled or freed unread)")
        << c.name;
  }
}

TEST(TwoStepFetch, ABodyNeverReadIsFreedByCountAndByAge) {
  FakeHttpServer server([](const FakeRequest &request) { return FakeResponse{.body = request.target}; });
  ManualClock clock;
  RequestsInFlight flights;
  UnreadBodies bodies({.most = 2, .keep = std::chrono::seconds(60)}, clock.function());
  for (std::uint64_t id : {1, 2, 3}) {
    Sent sent = send_in_flight(flights, bodies, id, request_for(server.url("/" + std::to_string(id))));
    ASSERT_TRUE(sent.head.get().ok());
    sent.done.wait();
  }
  // The third pushed the oldest out.
  EXPECT_EQ(bodies.size(), 2u);
  EXPECT_FALSE(take_body(bodies, 1).get().ok());

  clock.advance(std::chrono::seconds(59));
  bodies.sweep();
  EXPECT_EQ(bodies.size(), 2u) << "freed before its time";
  Result<Bytes> second = take_body(bodies, 2).get();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(text_of(second.value()), "/2");

  clock.advance(std::chrono::seconds(1));
  bodies.sweep();
  EXPECT_EQ(bodies.size(), 0u) << "a body left unread past its time is still kept";
  EXPECT_FALSE(take_body(bodies, 3).get().ok());
}

TEST(TwoStepFetch, ACancelBetweenTheHeadAndTheBodyStopsTheBodyAndTheConnection) {
  struct Case {
    const char *name;
    bool reader_waits; // the page has asked for the body before it cancels
    const char *operation;
  };
  const Case cases[] = {
      {"cancel the request, body asked for", true, "fetch_cancel"},
      {"cancel the body, body asked for", true, "fetch_cancel_body"},
      {"cancel the body before asking for it", false, "fetch_cancel_body"},
  };
  std::uint64_t id = 200;
  for (const Case &c : cases) {
    HalfBodyServer server;
    RequestsInFlight flights;
    UnreadBodies bodies;
    Sent sent = send_in_flight(flights, bodies, ++id, request_for(server.url()));
    ASSERT_EQ(sent.head.wait_for(observable), std::future_status::ready) << c.name;
    ASSERT_TRUE(sent.head.get().ok()) << c.name;
    ASSERT_TRUE(server.wait_for_body_start()) << c.name;

    std::future<Result<Bytes>> body;
    if (c.reader_waits) {
      body = take_body(bodies, id);
      EXPECT_EQ(body.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << c.name;
    }
    // As the service answers either cancel.
    ASSERT_TRUE(read_http_cancel(c.operation, {{"rid", id}}).ok());
    flights.cancel(id);
    bodies.drop(id);

    if (!c.reader_waits)
      body = take_body(bodies, id);
    ASSERT_EQ(body.wait_for(observable), std::future_status::ready) << c.name;
    Result<Bytes> read = body.get();
    ASSERT_FALSE(read.ok()) << c.name;
    if (c.reader_waits) {
      EXPECT_EQ(read.error(), http_cancelled_text) << c.name;
    }
    EXPECT_TRUE(server.client_closed()) << c.name << ": the rest of the body was not given up";
    sent.done.wait();
    EXPECT_EQ(bodies.size(), 0u) << c.name;
  }
}

TEST(TwoStepFetch, ACancelThatReachesTheHostBeforeItsRequestStopsIt) {
  FakeHttpServer server([](const FakeRequest &) { return FakeResponse{.body = "answered"}; });
  ManualClock clock;
  RequestsInFlight flights(clock.function());
  UnreadBodies bodies;
  const auto run_fetch = [&](std::uint64_t id) {
    auto fetch = PageFetch::hold(flights, id);
    EXPECT_TRUE(fetch.ok());
    return fetch.value().run(request_for(server.url("/fetch")));
  };

  struct Case {
    const char *name;
    bool two_step;
  };
  for (const Case c : {Case{"fetch", false}, Case{"fetch_send", true}}) {
    const std::uint64_t id = c.two_step ? 31 : 30;
    // The page aborted while the request's body was still on its way to the host.
    EXPECT_FALSE(flights.cancel(id)) << c.name;
    EXPECT_EQ(flights.waiting_cancels(), 1u) << c.name;
    Result<HttpResponse> answer =
        c.two_step ? send_in_flight(flights, bodies, id, request_for(server.url("/send"))).head.get()
                   : run_fetch(id);
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), http_cancelled_text) << c.name;
    EXPECT_EQ(flights.waiting_cancels(), 0u) << c.name << ": the early cancel is claimed once";
  }
  EXPECT_TRUE(server.requests().empty()) << "a cancelled request was still made";
  EXPECT_EQ(bodies.size(), 0u);

  // A cancel that comes after its request's answer is not kept for a later request under the id.
  ASSERT_TRUE(run_fetch(32).ok());
  EXPECT_FALSE(flights.cancel(32));
  EXPECT_EQ(flights.waiting_cancels(), 0u);
  ASSERT_TRUE(run_fetch(32).ok());

  // An early cancel whose request never comes is forgotten after a while.
  EXPECT_FALSE(flights.cancel(33));
  clock.advance(RequestsInFlight::remembered_for);
  EXPECT_EQ(flights.waiting_cancels(), 0u);
  Result<HttpResponse> late = run_fetch(33);
  ASSERT_TRUE(late.ok()) << late.error();
  EXPECT_EQ(text_of(late.value().body), "answered");
}

TEST(TwoStepFetch, ASendNeedsAnIdAndTakesTheFetchsOptions) {
  RequestsInFlight flights;
  UnreadBodies bodies;
  auto anonymous = PageFetch::hold(flights, std::nullopt);
  ASSERT_TRUE(anonymous.ok());
  std::optional<Result<HttpResponse>> head;
  anonymous.value().send(request_for("http://127.0.0.1:9/"), bodies,
                         [&](Result<HttpResponse> h) { head = h; });
  ASSERT_TRUE(head && !head->ok());
  EXPECT_EQ(head->error(), "A request sent ahead of its body needs an id (rid)");

  const CommandHost host;
  Result<HttpRequest> request =
      read_http_request("fetch_send", {{"url", "https://example.org/"}, {"maxBytes", 10u}, {"rid", 5}}, host,
                        std::chrono::seconds(60), std::chrono::minutes(10), 200ull * 1024 * 1024);
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_EQ(request.value().max_body_bytes.value_or(0), 10u);
  Result<HttpRequest> bad = read_http_request("fetch_send", {{"url", 7}}, host, std::chrono::seconds(60),
                                              std::chrono::minutes(10), 1024);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("http.fetch_send"), std::string::npos) << bad.error(); // names the call
  Result<std::uint64_t> read = read_http_cancel("fetch_read_body", {{"rid", 5}});
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), 5u);
}

} // namespace
} // namespace tavro
