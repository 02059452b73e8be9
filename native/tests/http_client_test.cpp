// The HTTP client against a fake server on 127.0.0.1, and the text helpers around it.
#include "fake_http_server.hpp"
#include "lib/core/http_client.hpp"
#include "lib/core/http_text.hpp"

#include <gtest/gtest.h>
#include <thread>

namespace tavro {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

// Four passes over 0 to 255 give 1024 bytes, among them NUL, CR and LF, so a body cut at a
// terminator or altered by text handling no longer compares equal.
Bytes all_byte_values() {
  Bytes bytes;
  for (int round = 0; round < 4; ++round)
    for (int value = 0; value < 256; ++value)
      bytes.push_back(static_cast<std::uint8_t>(value));
  return bytes;
}

// Building from a range keeps NUL bytes, so the string is as long as the body.
std::string as_text(const Bytes &bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(HttpClient, AnswersStatusHeadersAndBody) {
  // An HTTP error status is an answer and not a failure: the 404 must come back as an ok Result
  // with its headers and body.
  FakeHttpServer server([](const FakeRequest &) {
    return FakeResponse{
        .status = 404, .reason = "Not Here", .headers = {{"X-Answer", "42"}}, .body = "missing"};
  });
  Result<HttpResponse> response = http_request({.method = "GET",
                                                .url = server.url("/some/path?q=1"),
                                                .headers = {{"Accept", "text/plain"}, {"X-Test", "a b"}}});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response.value().status, 404u);
  EXPECT_EQ(response.value().status_text, "Not Here");
  EXPECT_EQ(response.value().url, server.url("/some/path?q=1"));
  // The server sends X-Answer and the lookup asks for x-answer, so header names are matched
  // without regard to case.
  EXPECT_EQ(response.value().header("x-answer").value_or(""), "42");
  EXPECT_EQ(as_text(response.value().body), "missing");

  const std::vector<FakeRequest> seen = server.requests();
  // Asserted before seen[0] is used, since indexing an empty vector is undefined behaviour.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/some/path?q=1");
  EXPECT_EQ(seen[0].header("X-Test"), "a b");
  EXPECT_EQ(seen[0].header("Accept"), "text/plain");
}

TEST(HttpClient, CarriesBinaryBodiesBothWays) {
  // The server echoes what it receives, so one exchange covers both directions; its own record of
  // the request then shows the upload apart from the download.
  FakeHttpServer server([](const FakeRequest &request) {
    return FakeResponse{.headers = {{"Content-Type", "application/octet-stream"}}, .body = request.body};
  });
  const Bytes sent = all_byte_values();
  Result<HttpResponse> response = http_request({.method = "PUT",
                                                .url = server.url("/upload"),
                                                .headers = {{"Content-Type", "application/octet-stream"}},
                                                .body = sent});
  ASSERT_TRUE(response.ok()) << response.error();
  EXPECT_EQ(response.value().body, sent);
  const std::vector<FakeRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(seen[0].body, as_text(sent));
}

TEST(HttpClient, FollowsRedirectsUnlessTold) {
  // /start leads by 302 to /middle, which leads by 307 to /end. Any other target answers with the
  // method and body it received, so the final text tells what the client carried over the hops.
  FakeHttpServer server([](const FakeRequest &request) {
    if (request.target == "/start")
      return FakeResponse{.status = 302, .reason = "Found", .headers = {{"Location", "/middle"}}};
    if (request.target == "/middle")
      return FakeResponse{.status = 307, .reason = "Temporary Redirect", .headers = {{"Location", "/end"}}};
    return FakeResponse{.body = request.method + " " + request.body};
  });

  // No method is set, so the expected text "GET " also pins the default; its trailing space is the
  // separator before an empty body.
  Result<HttpResponse> followed = http_request({.url = server.url("/start")});
  ASSERT_TRUE(followed.ok()) << followed.error();
  EXPECT_EQ(followed.value().status, 200u);
  // The url of a response is where the chain ended, not the address asked for, and it is absolute
  // although the Location values are bare paths.
  EXPECT_EQ(followed.value().url, server.url("/end"));
  EXPECT_EQ(as_text(followed.value().body), "GET ");

  // 307 keeps the method and the body.
  const std::string payload = "kept";
  // Starting at /middle leaves the 307 as the only hop; a 302 on the way could turn the POST into
  // a GET.
  Result<HttpResponse> posted = http_request(
      {.method = "POST", .url = server.url("/middle"), .body = Bytes(payload.begin(), payload.end())});
  ASSERT_TRUE(posted.ok()) << posted.error();
  EXPECT_EQ(as_text(posted.value().body), "POST kept");

  // With following switched off the redirect itself is the answer, and Location is handed over as
  // the server wrote it.
  Result<HttpResponse> stopped = http_request({.url = server.url("/start"), .follow_redirects = false});
  ASSERT_TRUE(stopped.ok()) << stopped.error();
  EXPECT_EQ(stopped.value().status, 302u);
  EXPECT_EQ(stopped.value().header("Location").value_or(""), "/middle");
}

// A bearer token goes only to the origin it was meant for: kept on a redirect within the server,
// dropped on a redirect to another one (as the OneDrive download redirect does).
TEST(HttpClient, DropsAuthorizationOnARedirectElsewhere) {
  FakeHttpServer target([](const FakeRequest &request) {
    return FakeResponse{.body = "auth=" + request.header("Authorization")};
  });
  const std::string elsewhere = target.url("/file");
  FakeHttpServer origin([&](const FakeRequest &request) {
    if (request.target == "/away")
      return FakeResponse{.status = 302, .reason = "Found", .headers = {{"Location", elsewhere}}};
    if (request.target == "/here")
      return FakeResponse{.status = 302, .reason = "Found", .headers = {{"Location", "/file"}}};
    return FakeResponse{.body = "auth=" + request.header("Authorization")};
  });
  const HttpHeaders bearer = {{"Authorization", "Bearer secret-token"}, {"Accept", "*/*"}};

  Result<HttpResponse> away = http_request({.url = origin.url("/away"), .headers = bearer});
  ASSERT_TRUE(away.ok()) << away.error();
  // Nothing after auth= means that no token reached target. The Accept check that follows shows
  // that the other header still travels, so the client drops the credential and not the whole set.
  EXPECT_EQ(as_text(away.value().body), "auth=");
  ASSERT_EQ(target.requests().size(), 1u);
  EXPECT_EQ(target.requests()[0].header("Accept"), "*/*");

  Result<HttpResponse> here = http_request({.url = origin.url("/here"), .headers = bearer});
  ASSERT_TRUE(here.ok()) << here.error();
  EXPECT_EQ(as_text(here.value().body), "auth=Bearer secret-token");
}

TEST(HttpClient, BoundsTheWait) {
  // The answer comes after 1500 ms and the client gives up at 300 ms. The 1200 ms bound leaves 900
  // ms for a slow machine, yet stays below the server's delay, so a client that sat out the answer
  // would fail.
  FakeHttpServer server([](const FakeRequest &) {
    return FakeResponse{.body = "late", .delay = std::chrono::milliseconds(1500)};
  });
  const auto started = std::chrono::steady_clock::now();
  Result<HttpResponse> response =
      http_request({.url = server.url(), .timeout = std::chrono::milliseconds(300)});
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(response.ok());
  EXPECT_NE(response.error().find("timed out"), std::string::npos) << response.error();
  EXPECT_LT(waited, std::chrono::milliseconds(1200));
}

TEST(HttpClient, RefusesABodyAnnouncedLargerThanTheLimit) {
  FakeHttpServer server([](const FakeRequest &request) {
    // The limit is inclusive: with max_body_bytes at 1000, a body of 1000 bytes passes and one of
    // 1001 is refused.
    return FakeResponse{.body = std::string(request.target == "/small" ? 1000 : 1001, 'x')};
  });
  Result<HttpResponse> fits = http_request({.url = server.url("/small"), .max_body_bytes = 1000});
  ASSERT_TRUE(fits.ok()) << fits.error();
  EXPECT_EQ(fits.value().body.size(), 1000u);
  Result<HttpResponse> over = http_request({.url = server.url("/large"), .max_body_bytes = 1000});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), body_limit_text(1000));
  // 200 * 1024 * 1024 is told as 200MB, so a megabyte in this text is 1024 * 1024 bytes.
  EXPECT_EQ(body_limit_text(200ull * 1024 * 1024), "File too large (>200MB). Try a smaller file.");
  // A limit below a mebibyte is told in bytes.
  EXPECT_EQ(body_limit_text(1024), "File too large (>1024 bytes). Try a smaller file.");
}

// A server that never says how long its body is and would send 256 MiB: the client stops reading
// at its limit, so the server can hand over little more than the limit and the sockets' buffers.
TEST(HttpClient, StopsReadingAnUnannouncedBodyAtTheLimit) {
  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The address is zero-initialised, so bind asks for port 0 and the system picks a free one;
  // getsockname writes it back for the URL below. Listening begins before the thread starts, so
  // the client's connection is queued even if accept4 has not been reached.
  ASSERT_TRUE(listener &&
              ::bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
              ::listen(listener.get(), 1) == 0 &&
              ::getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &length) == 0);
  // Written by the server thread with no lock or atomic, so the test may read it only after join.
  std::size_t sent = 0;
  std::thread server([&] {
    UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection)
      return;
    // A send that stays blocked for 20 seconds fails, which lets the thread end, and join return,
    // even if the client holds the connection open without reading.
    const timeval patience{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(connection.get(), SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    std::string head;
    char byte = 0;
    // Reads byte by byte up to the blank line that ends the request head, or until the client
    // closes.
    while (head.find("\r\n\r\n") == std::string::npos && ::recv(connection.get(), &byte, 1, 0) == 1)
      head.push_back(byte);
    // With no Content-Length, the body ends only when the connection does, so the client cannot
    // refuse it from the head and has to count while reading.
    const std::string answer =
        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
    if (::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL) <= 0)
      return;
    const std::string piece(64 * 1024, 'y');
    while (sent < 256u * 1024 * 1024) {
      // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
      // SIGPIPE, which would end the test process. That error is the expected way out of the loop
      // once the client has left.
      const ssize_t count = ::send(connection.get(), piece.data(), piece.size(), MSG_NOSIGNAL);
      if (count <= 0)
        return;
      sent += static_cast<std::size_t>(count);
    }
  });
  constexpr std::size_t limit = 1024 * 1024;
  Result<HttpResponse> response =
      http_request({.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/endless",
                    .max_body_bytes = limit});
  // Joined before the first ASSERT: an early return would destroy a joinable std::thread, which
  // terminates the program.
  server.join();
  ASSERT_FALSE(response.ok());
  EXPECT_EQ(response.error(), body_limit_text(limit));
  // 64 MiB is far above the 1 MiB limit, to leave room for what the sockets buffer, and far below
  // the 256 MiB on offer.
  EXPECT_LT(sent, 64u * 1024 * 1024) << "the client went on reading past its limit";
}

TEST(HttpClient, RejectsWhatItCannotSend) {
  struct Case {
    HttpRequest request;
    const char *expected_fragment;
  };
  // An empty fragment is found at position 0 of any string, so the first row asks only for some
  // error text. The rows with CR LF matter because a line break in a method or value would start a
  // header line of its own.
  const Case cases[] = {
      {{.url = "not a url"}, ""},
      {{.url = "ftp://127.0.0.1/file"}, "Unsupported URL scheme"},
      {{.url = "file:///etc/passwd"}, "Unsupported URL scheme"},
      {{.method = "GET\r\nX: y", .url = "http://127.0.0.1:9/"}, "Invalid HTTP method"},
      {{.url = "http://127.0.0.1:9/", .headers = {{"Bad Name", "v"}}}, "Invalid HTTP header name"},
      {{.url = "http://127.0.0.1:9/", .headers = {{"X-Split", "a\r\nInjected: 1"}}}, "Invalid value"},
  };
  for (const Case &c : cases) {
    Result<HttpResponse> response = http_request(c.request);
    ASSERT_FALSE(response.ok()) << c.request.url;
    EXPECT_FALSE(response.error().empty());
    EXPECT_NE(response.error().find(c.expected_fragment), std::string::npos) << response.error();
  }
}

TEST(HttpClient, ReportsAConnectionFailure) {
  std::string url;
  {
    // The server lives only in this block, so by the time of the request nothing is expected to
    // listen at its address.
    FakeHttpServer closed_soon([](const FakeRequest &) { return FakeResponse{}; });
    url = closed_soon.url();
  }
  Result<HttpResponse> response = http_request({.url = url});
  ASSERT_FALSE(response.ok());
  EXPECT_FALSE(response.error().empty());
}

TEST(FormUrlencode, EscapesByTheFormRules) {
  EXPECT_EQ(form_urlencode({}), "");
  // A space becomes +, so a real + has to be written %2B or it would be read back as a space.
  EXPECT_EQ(form_urlencode({{"a", "1"}, {"b c", "x&y=z+w"}}), "a=1&b+c=x%26y%3Dz%2Bw");
  // Escaping goes byte by byte: the two UTF-8 bytes of one accented letter give %C3%A9.
  EXPECT_EQ(form_urlencode({{"keep", "*-._AZaz09"}, {"u", "\xC3\xA9/?"}}), "keep=*-._AZaz09&u=%C3%A9%2F%3F");
}

TEST(CharsetOfContentType, TakesTheCharsetParameter) {
  // The value comes back in lower case, without quotes or surrounding spaces, also when another
  // parameter stands before it; without a charset the result is empty.
  const std::pair<const char *, const char *> cases[] = {
      {"text/plain", ""},
      {"text/plain; charset=ISO-8859-1", "iso-8859-1"},
      {"application/json;charset=\"utf-8\"", "utf-8"},
      {"text/html; foo=bar; Charset = windows-1252 ", "windows-1252"},
      {"", ""},
  };
  for (const auto &[content_type, expected] : cases)
    EXPECT_EQ(charset_of_content_type(content_type), expected) << content_type;
}

TEST(DecodeBodyText, FollowsBomThenCharset) {
  // A string_view made from a plain literal stops at the first NUL, which is why the UTF-16 rows
  // pass their length.
  const auto bytes = [](std::string_view text) { return Bytes(text.begin(), text.end()); };
  struct Case {
    Bytes body;
    const char *charset;
    std::string expected;
  };
  // FF FE marks little-endian and FE FF big-endian, so both of those rows give "hi". The bytes 3D
  // D8 00 DE read as the units D83D and DE00, which combine to U+1F600, or F0 9F 98 80 in UTF-8.
  // In windows-1252 the bytes 80, 93 and 94 are the euro sign and curly quotes, where ISO-8859-1
  // has control codes.
  const Case cases[] = {
      {bytes("caf\xC3\xA9"), "", "caf\xC3\xA9"},
      {bytes("caf\xE9"), "iso-8859-1", "caf\xC3\xA9"},
      {bytes("\x80 quote \x93x\x94"), "windows-1252", "\xE2\x82\xAC quote \xE2\x80\x9Cx\xE2\x80\x9D"},
      {bytes("caf\xE9"), "", "caf\xEF\xBF\xBD"},                // UTF-8 by default, invalid byte replaced
      {bytes("caf\xE9"), "no-such-charset", "caf\xEF\xBF\xBD"}, // unknown name: UTF-8
      {bytes("\xEF\xBB\xBFhi"), "iso-8859-1", "hi"},            // the BOM wins and is dropped
      {bytes(std::string_view("\xFF\xFEh\0i\0", 6)), "", "hi"},
      {bytes(std::string_view("\xFE\xFF\0h\0i", 6)), "", "hi"},
      {bytes(std::string_view("\x3D\xD8\x00\xDE", 4)), "utf-16le", "\xF0\x9F\x98\x80"}, // a surrogate pair
      {bytes("\xA4"), "iso-8859-15", "\xE2\x82\xAC"}, // through the system's converter
  };
  for (const Case &c : cases)
    EXPECT_EQ(decode_body_text(c.body, c.charset), c.expected) << c.charset;
}

} // namespace
} // namespace tavro
