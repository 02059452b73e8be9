// The OAuth loopback listener: the request parsing as pure functions, then real sockets on 127.0.0.1.
#include "commands/oauth_loopback.hpp"
#include "lib/core/loopback_listener.hpp"
#include "lib/core/unique_fd.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace tavro {
namespace {

using namespace std::chrono_literals;
using oauth::OAuthResult;

TEST(OAuthPercentDecode, DecodesQueryValues) {
  // An escape counts only with two hexadecimal digits; otherwise the percent sign stays and
  // decoding goes on with the next character. In "%%41" the first percent sign is kept and "%41"
  // still becomes A, giving "%A". Decoded bytes must form UTF-8: the lone byte FF is replaced by
  // EF BF BD, which is U+FFFD.
  const std::pair<const char *, const char *> cases[] = {
      {"plain", "plain"},      {"a+b", "a b"},
      {"%41%4a%4A", "AJJ"},    {"%2B%26%3d", "+&="},
      {"100%", "100%"},        {"%4", "%4"},
      {"%zz", "%zz"},          {"%G1%41", "%G1A"},
      {"%%41", "%A"},          {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
      {"%FF", "\xEF\xBF\xBD"}, {"", ""},
  };
  for (const auto &[encoded, decoded] : cases)
    EXPECT_EQ(oauth::percent_decode(encoded), decoded) << encoded;
}

TEST(OAuthRedirectRequest, TakesCodeErrorAndStateFromTheQuery) {
  struct Case {
    std::string request;
    oauth::RequestKind kind;
    // The three strings are code, error and state, in that order; a parameter that the request
    // does not carry stays empty.
    OAuthResult result;
  };
  using oauth::RequestKind;
  // Values are decoded but names are compared as they arrive, so "%63ode=x" does not set the code.
  // When a name is repeated the last one wins: "code=first&code=second" gives "second". Empty
  // pairs and pairs without a name are passed over. A request for "/" without a query is still
  // HTTP, but no redirect.
  const Case cases[] = {
      {"GET /?state=s1&code=abc&scope=drive HTTP/1.1\r\nHost: x\r\n\r\n",
       RequestKind::redirect,
       {"abc", "", "s1"}},
      {"GET /?scope=a&code=c2&state=s%20t HTTP/1.1\r\n\r\n", RequestKind::redirect, {"c2", "", "s t"}},
      {"GET /?error=access_denied&state=s1 HTTP/1.1\r\n\r\n",
       RequestKind::redirect,
       {"", "access_denied", "s1"}},
      {"GET /?code=first&code=second HTTP/1.1\r\n\r\n", RequestKind::redirect, {"second", "", ""}},
      {"GET /?%63ode=x&state=y HTTP/1.1\r\n\r\n", RequestKind::redirect, {"", "", "y"}}, // encoded name
      {"GET /?Code=x&code HTTP/1.1\r\n\r\n", RequestKind::redirect, {"", "", ""}}, // names are case-sensitive
      {"GET\t /?code=tab  \tHTTP/1.1\n\n", RequestKind::redirect, {"tab", "", ""}},
      {"GET /?a=1&&code=z&=q HTTP/1.1\r\n", RequestKind::redirect, {"z", "", ""}},
      {"GET / HTTP/1.1\r\n\r\n", RequestKind::other_http_request, {}},
      {"GET /favicon.ico HTTP/1.1\r\n\r\n", RequestKind::other_http_request, {}},
      {"", RequestKind::not_http, {}},
      {"\x16\x03\x01\x02\x00garbage", RequestKind::not_http, {}},
      {"HELLO\r\n\r\n", RequestKind::not_http, {}},
  };
  for (const Case &c : cases) {
    const oauth::ClassifiedRequest classified = oauth::classify_request(c.request);
    EXPECT_EQ(classified.kind, c.kind) << c.request;
    EXPECT_EQ(classified.result, c.result) << c.request;
  }
  // With no second word in the request line the target falls back to "/", which holds no query and
  // so cannot be mistaken for a redirect.
  EXPECT_EQ(oauth::request_target(""), "/");
  EXPECT_EQ(oauth::request_target("GET"), "/");
  EXPECT_EQ(oauth::request_target("GET\xC2\xA0/x?y HTTP/1.1"), "/x?y"); // any Unicode white space
}

TEST(OAuthResultPage, ShowsTheOutcomeAndEscapesTheError) {
  const std::string success = oauth::result_page({"abc", "", "s"});
  // The whole page is compared, so any change to its wording or style must be repeated here. The
  // bytes E2 9C 93 are the check mark U+2713 in UTF-8; the space after them also ends the last hex
  // escape, which would otherwise take in any hex digits that follow.
  EXPECT_EQ(success, "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tavro</title></head>"
                     "<body style=\"font-family:-apple-system,Segoe UI,sans-serif;text-align:center;"
                     "padding-top:90px;color:#2b2b2b\"><h2>\xE2\x9C\x93 Tavro is now linked</h2>"
                     "<p style=\"color:#666\">You can close this tab and return to Tavro.</p></body></html>");

  // The error text comes out of the request's query, so its markup characters must be turned into
  // entities for the browser to show them as text. The ampersands of those entities must not be
  // escaped a second time.
  const std::string failure = oauth::result_page({"", "<b>bad</b> & \"so\" 'on'", ""});
  EXPECT_NE(failure.find("<h2>\xE2\x9C\x95 Linking failed</h2>"), std::string::npos);
  EXPECT_NE(failure.find("<p style=\"color:#666\">&lt;b&gt;bad&lt;/b&gt; &amp; &quot;so&quot; &#39;on&#39;. "
                         "You can close this tab and try again.</p>"),
            std::string::npos);

  // Both empty is a failure too, with nothing before the sentence.
  EXPECT_NE(
      oauth::result_page({}).find("<p style=\"color:#666\">. You can close this tab and try again.</p>"),
      std::string::npos);
  // An error wins over a code.
  EXPECT_NE(oauth::result_page({"abc", "denied", ""}).find("Linking failed"), std::string::npos);
}

TEST(OAuthResultPayload, HasAllThreeKeysInOrder) {
  // Comparing the dumped text checks names, order and the presence of empty strings at once: a
  // missing value is "", not null and not left out.
  EXPECT_EQ(oauth::oauth_result_payload({"c", "", "s"}).dump(), R"({"code":"c","error":"","state":"s"})");
  EXPECT_EQ(oauth::oauth_result_payload({}).dump(), R"({"code":"","error":"","state":""})");
}

// --- Over real sockets ---

UniqueFd connect_to(std::uint16_t port) {
  // The local variable hides the system call of the same name, hence the leading colons.
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port and address are stored in network byte order, so both are converted.
  address.sin_port = htons(port);
  // A refused connection comes back as an empty UniqueFd. Tests use that as the sign that a port
  // is closed, so it is not reported as a failure here.
  if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
    return UniqueFd();
  return socket;
}

// ASSERT_EQ returns from the enclosing function and therefore needs one that returns void. It
// leaves only this helper; the caller carries on.
void send_text(const UniqueFd &socket, std::string_view text) {
  // MSG_NOSIGNAL turns writing to a closed connection into an error code; without it SIGPIPE would
  // end the whole test program.
  ASSERT_EQ(::send(socket.get(), text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
}

// Everything the listener writes until it closes the connection (or 5 s pass).
std::string read_until_closed(const UniqueFd &socket) {
  std::string received;
  char chunk[4096];
  while (true) {
    // The 5 seconds start again with each wait, so they limit the pause between two pieces, not
    // the whole reading.
    pollfd readable{.fd = socket.get(), .events = POLLIN, .revents = 0};
    // The marker makes a connection left open differ from one closed without an answer, which
    // gives an empty string. Tests that expect "" depend on this.
    if (::poll(&readable, 1, 5000) <= 0)
      return received + "<no close>";
    const ssize_t count = ::recv(socket.get(), chunk, sizeof chunk, 0);
    // Zero means that the other side closed in good order. An error such as a reset ends the
    // reading as well, and what had arrived by then is still returned.
    if (count <= 0)
      return received;
    received.append(chunk, static_cast<std::size_t>(count));
  }
}

std::string round_trip(std::uint16_t port, std::string_view request) {
  UniqueFd socket = connect_to(port);
  if (!socket)
    return "<refused>";
  send_text(socket, request);
  return read_until_closed(socket);
}

// Records what one listener reports, and when its thread has ended. The listener thread holds the
// record too, so it stays valid even when a test ends before the thread does.
class ListenerProbe {
public:
  // One probe serves one listener: the promise behind on_finished can be fulfilled only once. Any
  // on_finished the caller put into the options is replaced.
  Result<std::uint16_t> start(LoopbackListenerOptions options = {}) {
    options.on_finished = [record = record_] { record->finished.set_value(); };
    // The callback runs on the listener's thread while the test reads from its own, so both sides
    // take the mutex.
    return start_loopback_listener(
        [record = record_](const OAuthResult &result) {
          std::lock_guard lock(record->mutex);
          record->results.push_back(result);
        },
        std::move(options));
  }
  // Can be asked repeatedly, since a shared future keeps its state. A wait of 0ms just looks
  // whether the listener has ended by now.
  bool ended_within(std::chrono::milliseconds wait) const {
    return record_->finished_future.wait_for(wait) == std::future_status::ready;
  }
  std::vector<OAuthResult> seen() const {
    // The list is copied under the lock, so the caller can compare it while the listener is still
    // running.
    std::lock_guard lock(record_->mutex);
    return record_->results;
  }

private:
  struct Record {
    std::mutex mutex;
    std::vector<OAuthResult> results;
    std::promise<void> finished;
    // Must stay below the promise: members are initialised in the order of declaration, and this
    // one is made from it.
    std::shared_future<void> finished_future = finished.get_future().share();
  };
  std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

std::string expected_reply(const OAuthResult &result) {
  const std::string page = oauth::result_page(result);
  // Content-Length counts bytes, as size() does; the mark in the heading takes three of them. The
  // comparison covers the entire answer, headers included.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

TEST(OAuthLoopbackStart, EmitsTheRedirectAsOAuthCode) {
  struct Emitted {
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> events;
    std::promise<void> first;
  };
  auto emitted = std::make_shared<Emitted>();
  CommandHost host;
  // The callback holds its own reference to the record, because the listener may still call it
  // after the test has returned early.
  host.emit_event = [emitted](const std::string &event, Json payload) {
    std::lock_guard lock(emitted->mutex);
    emitted->events.emplace_back(event, std::move(payload));
    // Fulfilling a promise a second time throws, so only the first event does it; further ones are
    // still recorded and fail the size check below.
    if (emitted->events.size() == 1)
      emitted->first.set_value();
  };

  Result<std::uint16_t> port = oauth_loopback_start(host);
  ASSERT_TRUE(port.ok()) << port.error();
  ASSERT_NE(port.value(), 0);
  // The code is sent as "4%2F0Ab+c": %2F becomes a slash and the plus sign a space, giving "4/0Ab
  // c". The scope parameter is ignored.
  const std::string reply = round_trip(
      port.value(),
      "GET /?state=n0nce&code=4%2F0Ab+c&scope=https%3A%2F%2Fx HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(reply, expected_reply({"4/0Ab c", "", "n0nce"}));

  // The event comes from the listener's thread, so having the reply in hand does not prove that it
  // has been emitted yet.
  ASSERT_EQ(emitted->first.get_future().wait_for(5s), std::future_status::ready);
  // Taken only after the wait; holding the mutex while waiting would keep the callback from ever
  // recording the event.
  std::lock_guard lock(emitted->mutex);
  ASSERT_EQ(emitted->events.size(), 1u);
  EXPECT_EQ(emitted->events[0].first, "oauth-code");
  EXPECT_EQ(emitted->events[0].second.dump(), R"({"code":"4/0Ab c","error":"","state":"n0nce"})");
}

TEST(LoopbackListener, ServesOneRedirectThenRefusesConnections) {
  ListenerProbe probe;
  Result<std::uint16_t> port = probe.start();
  ASSERT_TRUE(port.ok()) << port.error();

  const OAuthResult failure{"", "access_denied", "s1"};
  EXPECT_EQ(round_trip(port.value(), "GET /?error=access_denied&state=s1 HTTP/1.1\r\n\r\n"),
            expected_reply(failure));
  // The end has to be awaited first: the listener closes its port on its own thread, and a
  // connection tried earlier might still be accepted.
  ASSERT_TRUE(probe.ended_within(5s));
  EXPECT_EQ(probe.seen(), (std::vector<OAuthResult>{failure}));
  EXPECT_FALSE(connect_to(port.value())) << "the port is closed once the redirect has been served";
}

TEST(LoopbackListener, StrayConnectionsDoNotUseItUp) {
  ListenerProbe probe;
  Result<std::uint16_t> port = probe.start();
  ASSERT_TRUE(port.ok()) << port.error();

  // A connection that says nothing (a port scan, a browser's pre-connection) stays open meanwhile.
  UniqueFd silent = connect_to(port.value());
  ASSERT_TRUE(silent);
  { UniqueFd closed_at_once = connect_to(port.value()); }
  // 24 is the length of the expected status line, and 22 that of the 404 line below; the rest of
  // these answers is left unchecked.
  EXPECT_EQ(round_trip(port.value(), "\x16\x03\x01 not http at all\r\n\r\n").substr(0, 24),
            "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(round_trip(port.value(), "GET /favicon.ico HTTP/1.1\r\n\r\n").substr(0, 22),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(round_trip(port.value(), "GET / HTTP/1.1\r\n\r\n").substr(0, 22), "HTTP/1.1 404 Not Found");
  // None of the strays may be reported as a result, and the listener must still be there for the
  // real redirect.
  EXPECT_TRUE(probe.seen().empty());

  // The request may come in pieces.
  UniqueFd redirect = connect_to(port.value());
  ASSERT_TRUE(redirect);
  // The cut falls inside the name "state". An answer based on the first piece alone would carry
  // the code but lose the state.
  send_text(redirect, "GET /?code=c1&st");
  // Gives the first piece time to be read by itself; sent back to back, the two could arrive as
  // one.
  std::this_thread::sleep_for(50ms);
  send_text(redirect, "ate=s1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_EQ(read_until_closed(redirect), expected_reply({"c1", "", "s1"}));
  ASSERT_TRUE(probe.ended_within(5s));
  EXPECT_EQ(probe.seen(), (std::vector<OAuthResult>{OAuthResult{"c1", "", "s1"}}));
}

TEST(LoopbackListener, AnswersARequestLongerThanItsBuffer) {
  ListenerProbe probe;
  Result<std::uint16_t> port = probe.start();
  ASSERT_TRUE(port.ok()) << port.error();
  // The query stands at the front and 20000 bytes of padding follow. Closing a TCP connection with
  // unread input can reset it and throw away the reply on its way, so receiving the full page
  // shows that the long rest does not spoil the answer.
  const std::string request =
      "GET /?code=long&state=s HTTP/1.1\r\nX-Padding: " + std::string(20000, 'p') + "\r\n\r\n";
  EXPECT_EQ(round_trip(port.value(), request), expected_reply({"long", "", "s"}));
  ASSERT_TRUE(probe.ended_within(5s));
}

TEST(LoopbackListener, ClosesASilentConnectionAfterTheRequestTimeout) {
  ListenerProbe probe;
  // Shortens only the time allowed for a request; the remaining options keep their defaults.
  Result<std::uint16_t> port = probe.start({.request_timeout = 150ms});
  ASSERT_TRUE(port.ok()) << port.error();
  UniqueFd silent = connect_to(port.value());
  ASSERT_TRUE(silent);
  // The helper waits up to 5 s, far longer than the 150ms limit, and would return "<no close>" if
  // the listener kept the connection.
  EXPECT_EQ(read_until_closed(silent), "") << "closed without an answer";
  EXPECT_FALSE(probe.ended_within(0ms)) << "the listener itself goes on";
  EXPECT_EQ(round_trip(port.value(), "GET /?code=x HTTP/1.1\r\n\r\n"), expected_reply({"x", "", ""}));
  EXPECT_TRUE(probe.ended_within(5s));
}

TEST(LoopbackListener, EndsWhenItsLifetimeIsOver) {
  ListenerProbe probe;
  // Read before the listener starts, so the time measured covers its whole lifetime and cannot
  // come out shorter than 200ms.
  const auto started = std::chrono::steady_clock::now();
  Result<std::uint16_t> port = probe.start({.lifetime = 200ms});
  ASSERT_TRUE(port.ok()) << port.error();
  UniqueFd waiting = connect_to(port.value()); // a connection in progress does not keep it alive
  ASSERT_TRUE(probe.ended_within(5s));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
  EXPECT_TRUE(probe.seen().empty());
  EXPECT_FALSE(connect_to(port.value()));
  // The waiting connection is closed along with the listener, without a byte being sent on it.
  EXPECT_EQ(read_until_closed(waiting), "");
}

TEST(LoopbackListener, ListenersAreIndependent) {
  ListenerProbe first, second;
  Result<std::uint16_t> first_port = first.start(), second_port = second.start();
  ASSERT_TRUE(first_port.ok() && second_port.ok());
  EXPECT_NE(first_port.value(), second_port.value());
  // The second listener is served first, so a result delivered to the wrong probe or a shared
  // ending would show in the checks below.
  EXPECT_EQ(round_trip(second_port.value(), "GET /?code=2 HTTP/1.1\r\n\r\n"), expected_reply({"2", "", ""}));
  EXPECT_EQ(round_trip(first_port.value(), "GET /?code=1 HTTP/1.1\r\n\r\n"), expected_reply({"1", "", ""}));
  ASSERT_TRUE(first.ended_within(5s) && second.ended_within(5s));
  EXPECT_EQ(first.seen(), (std::vector<OAuthResult>{OAuthResult{"1", "", ""}}));
  EXPECT_EQ(second.seen(), (std::vector<OAuthResult>{OAuthResult{"2", "", ""}}));
}

// The port stops taking connections within the wait: the listener closes on its own thread.
bool refuses_within(std::uint16_t port, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!connect_to(port))
      return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(LoopbackListener, ARaisedStopClosesItAtOnce) {
  ListenerProbe probe;
  LoopbackListenerOptions options;
  options.stop = std::make_shared<ListenerStop>();
  // Copied before the options are moved into start; the test and the listener then share the same
  // stop object.
  auto stop = options.stop;
  Result<std::uint16_t> port = probe.start(std::move(options));
  ASSERT_TRUE(port.ok()) << port.error();
  // Shows that the port was open before the stop, so the later refusal is caused by raise. The
  // temporary connection ends with this statement.
  ASSERT_TRUE(connect_to(port.value()));
  // Raised twice on purpose: a repeated stop must do no harm, whether or not the listener has
  // already reacted to the first.
  stop->raise();
  stop->raise();
  ASSERT_TRUE(probe.ended_within(5s));
  EXPECT_TRUE(refuses_within(port.value(), 5s));
  EXPECT_TRUE(probe.seen().empty());
}

// Starting a sign-in again closes the one still waiting for the same provider: thirty starts leave one
// listener, not thirty. Another provider's sign-in is left alone, and the newest one still works.
TEST(OAuthLoopbackStart, KeepsOnePendingSignInPerProvider) {
  auto events = std::make_shared<std::atomic<int>>(0);
  CommandHost host;
  host.emit_event = [events](const std::string &, Json) { ++*events; };

  // Started before the thirty others, so it would be among the closed ones if a new sign-in
  // replaced those of all providers.
  Result<std::uint16_t> other = oauth_loopback_start(host, "onedrive");
  ASSERT_TRUE(other.ok()) << other.error();
  std::vector<std::uint16_t> ports;
  for (int i = 0; i < 30; ++i) {
    Result<std::uint16_t> port = oauth_loopback_start(host, "gdrive");
    ASSERT_TRUE(port.ok()) << port.error();
    ports.push_back(port.value());
  }
  // The bound leaves out the last port, which belongs to the one listener that must still answer.
  for (std::size_t i = 0; i + 1 < ports.size(); ++i)
    EXPECT_TRUE(refuses_within(ports[i], 5s)) << "listener " << i << " is still open";

  const std::string request = "GET /?code=c&state=s HTTP/1.1\r\n\r\n";
  EXPECT_EQ(round_trip(ports.back(), request).substr(0, 15), "HTTP/1.1 200 OK");
  // This also shows that finishing one provider's sign-in does not end another's.
  EXPECT_EQ(round_trip(other.value(), request).substr(0, 15), "HTTP/1.1 200 OK");

  // Names that are no provider share one slot, so they cannot open listeners without bound either.
  Result<std::uint16_t> first_unknown = oauth_loopback_start(host, "x1");
  Result<std::uint16_t> second_unknown = oauth_loopback_start(host, "x2");
  ASSERT_TRUE(first_unknown.ok() && second_unknown.ok());
  // "x1" and "x2" differ, yet the second start closes the first, just as two starts for "gdrive"
  // would.
  EXPECT_TRUE(refuses_within(first_unknown.value(), 5s));
  EXPECT_EQ(round_trip(second_unknown.value(), request).substr(0, 15), "HTTP/1.1 200 OK");
}

} // namespace
} // namespace tavro
