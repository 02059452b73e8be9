// The token relay against a fake token endpoint on 127.0.0.1 (plain HTTP, admitted by the test setting).
#include "commands/oauth_token.hpp"
#include "fake_http_server.hpp"

#include <cstdlib>
#include <glib.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>

namespace tavro {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;

// The fixture puts this in the environment before each test and takes it out afterwards;
// SendsOnlyOverTls also clears it midway to see the relay without it.
constexpr const char *loopback_setting = "TAVRO_TEST_ALLOW_LOOPBACK_HTTP";

// Decodes a form body the way an endpoint does, to see what arrived.
std::map<std::string, std::string> decode_form(const std::string &body) {
  // The map holds its own copies in key order, so the result can be compared directly with the
  // form a test sent.
  std::map<std::string, std::string> fields;
  GHashTable *table = soup_form_decode(body.c_str());
  GHashTableIter iterator;
  gpointer key = nullptr, value = nullptr;
  g_hash_table_iter_init(&iterator, table);
  // Keys and values belong to the table, so they are copied into strings here, before the unref
  // below frees them.
  while (g_hash_table_iter_next(&iterator, &key, &value))
    fields[static_cast<const char *>(key)] = static_cast<const char *>(value);
  g_hash_table_unref(table);
  return fields;
}

// Supplies a default CommandHost and the loopback setting, without which the relay refuses the
// fake server's http: address.
class OAuthTokenRequest : public ::testing::Test {
protected:
  void SetUp() override { setenv(loopback_setting, "1", 1); }
  void TearDown() override { unsetenv(loopback_setting); }

  CommandHost host;
};

TEST_F(OAuthTokenRequest, PostsTheFormAndAnswersTheBody) {
  FakeHttpServer server([](const FakeRequest &) {
    return FakeResponse{.headers = {{"Content-Type", "application/json"}},
                        .body = R"({"access_token":"at","expires_in":3600})"};
  });
  // The code value holds the characters that structure a form body. Sent unescaped, "a&b=c+d e"
  // would arrive as two fields, code=a and b="c d e", and the comparison below would fail.
  const std::map<std::string, std::string> form = {
      {"grant_type", "authorization_code"}, {"code", "a&b=c+d e"}, {"redirect_uri", "http://127.0.0.1:5000"}};
  Result<std::string> answer = oauth_token_request(host, server.url("/token"), form);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(answer.value(), R"({"access_token":"at","expires_in":3600})");

  const std::vector<FakeRequest> seen = server.requests();
  // An assertion rather than an expectation, because seen[0] below needs an element to exist.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/token");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
  // Compares decoded fields, not raw text, so neither the field order nor the choice between "+"
  // and "%20" for a space matters.
  EXPECT_EQ(decode_form(seen[0].body), form);
}

TEST_F(OAuthTokenRequest, PassesStatusAndBodyThrough) {
  // When resolves is true, expected is the answer's value; otherwise it is the error text, made of
  // the status, one space and the body.
  struct Case {
    int status;
    std::string content_type;
    std::string body;
    bool resolves;
    std::string expected;
  };
  // An empty error body still leaves the space, so 500 gives "500 ". A successful body comes back
  // as UTF-8: the ISO-8859-1 byte E9 becomes C3 A9, while text sent without a charset and already
  // in UTF-8 keeps its bytes. An empty 200 body is a success with an empty value.
  const Case cases[] = {
      {400, "application/json", R"({"error":"invalid_grant"})", false, R"(400 {"error":"invalid_grant"})"},
      {500, "text/plain", "", false, "500 "},
      {302, "text/plain", "moved", false, "302 moved"}, // not followed: the form stays where it was sent
      {200, "application/json", "", true, ""},
      {201, "text/plain; charset=ISO-8859-1", "caf\xE9", true, "caf\xC3\xA9"},
      {200, "text/plain", "caf\xC3\xA9", true, "caf\xC3\xA9"},
  };
  for (const Case &c : cases) {
    // A new server for each case, so the request count below starts at zero. The lambda may hold c
    // by reference because the server is gone before the loop moves on.
    FakeHttpServer server([&](const FakeRequest &) {
      // Each case sends a Location header, which gives the 302 somewhere to lead; following it
      // would show up as a second request.
      return FakeResponse{.status = c.status,
                          .reason = "Reason",
                          .headers = {{"Content-Type", c.content_type}, {"Location", "/elsewhere"}},
                          .body = c.body};
    });
    Result<std::string> answer = oauth_token_request(host, server.url("/token"), {{"a", "b"}});
    ASSERT_EQ(answer.ok(), c.resolves) << c.status;
    EXPECT_EQ(answer.ok() ? answer.value() : answer.error(), c.expected);
    EXPECT_EQ(server.requests().size(), 1u) << "exactly one request, no redirect followed";
  }
}

TEST_F(OAuthTokenRequest, SendsAnEmptyFormAsAnEmptyBody) {
  FakeHttpServer server([](const FakeRequest &) { return FakeResponse{.body = "{}"}; });
  // No fields must still mean a form post: the body is empty but the content type stays.
  Result<std::string> answer = oauth_token_request(host, server.url("/token"), {});
  ASSERT_TRUE(answer.ok()) << answer.error();
  const std::vector<FakeRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, "");
  EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(OAuthTokenRequest, SendsOnlyOverTls) {
  FakeHttpServer server([](const FakeRequest &) { return FakeResponse{.body = "{}"}; });
  const std::string port = std::to_string(server.port());

  // Undoes what SetUp did, so even the loopback server's http: address must be refused.
  unsetenv(loopback_setting);
  Result<std::string> without_setting = oauth_token_request(host, server.url("/token"), {{"code", "secret"}});
  ASSERT_FALSE(without_setting.ok());
  EXPECT_EQ(without_setting.error(), "Token requests are sent only to https: addresses");

  // Even with the test setting, plain HTTP goes nowhere but the loopback address.
  setenv(loopback_setting, "1", 1);
  for (const std::string &url :
       {"http://localhost:" + port + "/token", std::string("http://example.com/token"),
        "ftp://127.0.0.1:" + port + "/token"}) {
    Result<std::string> answer = oauth_token_request(host, url, {{"code", "secret"}});
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_EQ(answer.error(), "Token requests are sent only to https: addresses") << url;
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(OAuthTokenRequest, RejectsTransportFailuresWithTheClientsText) {
  std::string url;
  {
    // The server lives only inside this block. Once it is destroyed, url points at a port it no
    // longer serves, which makes the connection fail.
    FakeHttpServer gone([](const FakeRequest &) { return FakeResponse{}; });
    url = gone.url("/token");
  }
  // The second target has the right scheme but no host. Only a non-empty error is required,
  // because the wording comes from the HTTP client.
  for (const std::string &target : {url, std::string("https://")}) {
    Result<std::string> answer = oauth_token_request(host, target, {});
    ASSERT_FALSE(answer.ok()) << target;
    EXPECT_FALSE(answer.error().empty());
  }
}

} // namespace
} // namespace tavro
