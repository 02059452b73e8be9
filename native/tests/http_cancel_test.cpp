// Cancelling the page's requests in flight, against real servers on 127.0.0.1: a request held by its
// server (before the answer, and in the middle of its body) stops at once when cancelled by its id,
// also by a cancel that reached the host before the request, an id is held only while its request
// runs, and the cancel operations' arguments are checked.
#include "fake_http_server.hpp"
#include "half_body_server.hpp"
#include "lib/core/page_fetch.hpp"
#include "lib/core/service_requests.hpp"

#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace tavro {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::HalfBodyServer;

// One generous bound for every wait on something that can be observed.
constexpr auto observable = std::chrono::seconds(30);

// A server whose answer waits until the test lets it go, after telling the test the request came.
class HeldServer {
public:
  HeldServer()
      : server_([this](const FakeRequest &) {
          arrived_.set_value();
          (void)release_future_.wait_for(observable);
          return FakeResponse{.body = "too late"};
        }) {}
  ~HeldServer() { release(); }

  std::string url() const { return server_.url("/held"); }
  bool wait_for_request() { return arrived_future_.wait_for(observable) == std::future_status::ready; }
  void release() {
    if (!released_) {
      released_ = true;
      release_.set_value();
    }
  }

private:
  std::promise<void> arrived_;
  std::future<void> arrived_future_ = arrived_.get_future();
  std::promise<void> release_;
  std::shared_future<void> release_future_ = release_.get_future().share();
  bool released_ = false;
  FakeHttpServer server_;
};

HttpRequest long_wait(const std::string &url) {
  return {.url = url, .timeout = std::chrono::minutes(2)};
}

// As the HTTP service does: the id is taken when the call arrives, the request made elsewhere.
Result<HttpResponse> fetch_in_flight(RequestsInFlight &flights, std::optional<std::uint64_t> id,
                                     const std::string &url) {
  auto fetch = PageFetch::hold(flights, id);
  if (!fetch)
    return fail(fetch.error());
  return fetch.value().run(long_wait(url));
}

std::future<Result<HttpResponse>> start_fetch(RequestsInFlight &flights, std::uint64_t id,
                                              const std::string &url) {
  auto fetch = PageFetch::hold(flights, id);
  EXPECT_TRUE(fetch.ok()) << fetch.error();
  return std::async(std::launch::async, [fetch = std::make_shared<PageFetch>(std::move(fetch).value()), url] {
    return fetch->run(long_wait(url));
  });
}

TEST(HttpCancel, ARequestWaitingForItsAnswerStopsWhenCancelledByItsId) {
  HeldServer server;
  RequestsInFlight flights;
  std::future<Result<HttpResponse>> answer = start_fetch(flights, 7, server.url());
  ASSERT_TRUE(server.wait_for_request());

  EXPECT_TRUE(flights.cancel(7));
  ASSERT_EQ(answer.wait_for(observable), std::future_status::ready) << "the cancel did not stop the request";
  Result<HttpResponse> result = answer.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), http_cancelled_text);
  // The id is given up with its request: a later cancel finds nothing.
  EXPECT_EQ(flights.size(), 0u);
  EXPECT_FALSE(flights.cancel(7));
}

TEST(HttpCancel, ARequestReadingItsBodyStopsWhenCancelledAndDropsTheConnection) {
  HalfBodyServer server;
  RequestsInFlight flights;
  std::future<Result<HttpResponse>> answer = start_fetch(flights, 8, server.url());
  ASSERT_TRUE(server.wait_for_body_start());

  EXPECT_TRUE(flights.cancel(8));
  ASSERT_EQ(answer.wait_for(observable), std::future_status::ready) << "the cancel did not stop the body";
  Result<HttpResponse> result = answer.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), http_cancelled_text);
  EXPECT_TRUE(server.client_closed()) << "the rest of the body was not given up";
}

// The page cancels from the GUI thread while the request's own thread is taking the answer in; at
// any point of that (the head half parsed, the body begun) the request stops cleanly. One round
// rarely meets the bad moment, so many rounds are run.
TEST(HttpCancel, RequestsCancelledFromAnotherThreadWhileTheirAnswerArrivesAllEndCleanly) {
  constexpr int rounds = 400;
  RequestsInFlight flights;
  for (int round = 0; round < rounds; ++round) {
    HalfBodyServer server;
    const std::uint64_t id = 100 + static_cast<std::uint64_t>(round);
    std::future<Result<HttpResponse>> answer = start_fetch(flights, id, server.url());
    ASSERT_TRUE(server.wait_for_body_start()) << "round " << round;

    EXPECT_TRUE(flights.cancel(id)) << "round " << round;
    ASSERT_EQ(answer.wait_for(observable), std::future_status::ready) << "round " << round;
    Result<HttpResponse> result = answer.get();
    ASSERT_FALSE(result.ok()) << "round " << round;
    EXPECT_EQ(result.error(), http_cancelled_text) << "round " << round;
    EXPECT_TRUE(server.client_closed()) << "round " << round;
  }
  EXPECT_EQ(flights.size(), 0u);
}

TEST(HttpCancel, AnIdIsHeldOnlyWhileItsRequestRuns) {
  HeldServer held;
  RequestsInFlight flights;
  std::future<Result<HttpResponse>> first = start_fetch(flights, 9, held.url());
  ASSERT_TRUE(held.wait_for_request());

  // A second request under the running one's id is refused without being made.
  FakeHttpServer other([](const FakeRequest &) { return FakeResponse{.body = "answered"}; });
  Result<HttpResponse> twin = fetch_in_flight(flights, 9, other.url("/twin"));
  ASSERT_FALSE(twin.ok());
  EXPECT_EQ(twin.error(), "A request with the id 9 is already in flight");
  EXPECT_TRUE(other.requests().empty());

  // Once the first has its answer, the id is free again and a cancel of it changes nothing.
  held.release();
  ASSERT_EQ(first.wait_for(observable), std::future_status::ready);
  Result<HttpResponse> done = first.get();
  ASSERT_TRUE(done.ok()) << done.error();
  EXPECT_EQ(std::string(done.value().body.begin(), done.value().body.end()), "too late");
  EXPECT_FALSE(flights.cancel(9));
  Result<HttpResponse> again = fetch_in_flight(flights, 9, other.url("/again"));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value().status, 200u);
  EXPECT_EQ(flights.size(), 0u);
}

TEST(HttpCancel, ACancelThatComesBeforeTheRequestIsMadeStillStopsIt) {
  FakeHttpServer server([](const FakeRequest &) { return FakeResponse{.body = "should not be asked"}; });
  RequestsInFlight flights;
  auto fetch = PageFetch::hold(flights, 11);
  ASSERT_TRUE(fetch.ok()) << fetch.error();
  EXPECT_TRUE(flights.cancel(11));
  Result<HttpResponse> result = fetch.value().run(long_wait(server.url("/early")));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), http_cancelled_text);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(flights.size(), 0u);
}

// A clock the test moves by hand.
struct ManualClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
  std::function<std::chrono::steady_clock::time_point()> function() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::milliseconds by) const { *now += by; }
};

// The page aborts while the request's body is still on its way to the host: the cancel comes first
// and is remembered for the request that follows under its id.
TEST(HttpCancel, ACancelThatReachesTheHostBeforeItsRequestStopsIt) {
  FakeHttpServer server([](const FakeRequest &) { return FakeResponse{.body = "answered"}; });
  ManualClock clock;
  RequestsInFlight flights(clock.function());
  const auto run_fetch = [&](std::uint64_t id) {
    auto fetch = PageFetch::hold(flights, id);
    EXPECT_TRUE(fetch.ok());
    return fetch.value().run(long_wait(server.url("/fetch")));
  };

  EXPECT_FALSE(flights.cancel(30));
  EXPECT_EQ(flights.waiting_cancels(), 1u);
  Result<HttpResponse> answer = run_fetch(30);
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), http_cancelled_text);
  EXPECT_EQ(flights.waiting_cancels(), 0u) << "the early cancel is claimed once";
  EXPECT_TRUE(server.requests().empty()) << "a cancelled request was still made";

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
  EXPECT_EQ(std::string(late.value().body.begin(), late.value().body.end()), "answered");
}

TEST(HttpCancel, ARequestWithoutAnIdIsNotHeld) {
  FakeHttpServer server([](const FakeRequest &) { return FakeResponse{.body = "plain"}; });
  RequestsInFlight flights;
  Result<HttpResponse> result = fetch_in_flight(flights, std::nullopt, server.url("/plain"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(flights.size(), 0u);
}

TEST(HttpCancel, TheCancelOperationsTakeTheRequestsId) {
  struct Case {
    const char *operation;
    Json args;
    std::optional<std::uint64_t> id; // nothing: refused with `refusal`
    const char *refusal;
  };
  const Case cases[] = {
      {"fetch_cancel", {{"rid", 12}}, 12, ""},
      {"fetch_cancel_body", {{"rid", 4503599627370495ull}}, 4503599627370495ull, ""},
      {"fetch_cancel", Json::object(), std::nullopt,
       "The option rid of http.fetch_cancel must be a whole number"},
      {"fetch_cancel",
       {{"rid", "12"}},
       std::nullopt,
       "The option rid of http.fetch_cancel must be a whole number"},
      {"fetch_cancel_body",
       {{"rid", -3}},
       std::nullopt,
       "The option rid of http.fetch_cancel_body must be a whole number"},
      {"fetch_cancel",
       {{"rid", 1.5}},
       std::nullopt,
       "The option rid of http.fetch_cancel must be a whole number"},
      {"fetch_cancel", Json::array({12}), std::nullopt,
       "The option rid of http.fetch_cancel must be a whole number"},
      {"cancel_all", {{"rid", 12}}, std::nullopt, "unsupported HTTP operation cancel_all"},
  };
  for (const Case &c : cases) {
    const std::string label = std::string(c.operation) + " " + c.args.dump();
    Result<std::uint64_t> id = read_http_cancel(c.operation, c.args);
    if (c.id) {
      ASSERT_TRUE(id.ok()) << label << ": " << id.error();
      EXPECT_EQ(id.value(), *c.id) << label;
    } else {
      ASSERT_FALSE(id.ok()) << label;
      EXPECT_EQ(id.error(), c.refusal) << label;
    }
  }
}

TEST(HttpCancel, AFetchsIdIsOptionalAndAWholeNumber) {
  EXPECT_FALSE(read_http_request_id({{"url", "https://example.org/"}}).value().has_value());
  EXPECT_FALSE(read_http_request_id({{"rid", nullptr}}).value().has_value());
  EXPECT_EQ(read_http_request_id({{"rid", 3}}).value().value_or(0), 3u);
  Result<std::optional<std::uint64_t>> bad = read_http_request_id({{"rid", "three"}});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "The option rid of http.fetch must be a whole number");
}

} // namespace
} // namespace tavro
