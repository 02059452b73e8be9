// Requests made on the page's behalf reach only the internet: a recording server on this machine must
// see nothing of them, however the URL names it, unless a test setting names its address.
#include "commands/oauth_token.hpp"
#include "fake_http_server.hpp"
#include "lib/core/address_guard.hpp"
#include "lib/core/http_client.hpp"
#include "test_resolver.hpp"

#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace tavro {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::TestNames;

constexpr const char *local_text = "is on this machine or a local network";

bool local(const char *text) {
  GInetAddress *address = g_inet_address_new_from_string(text);
  EXPECT_NE(address, nullptr) << text;
  const bool answer = is_local_address(address);
  g_object_unref(address);
  return answer;
}

TEST(AddressGuard, KnowsTheLocalAddresses) {
  for (const char *address : {"127.0.0.1",   "127.255.0.9",    "0.0.0.0",          "10.1.2.3",
                              "172.16.0.1",  "172.31.255.255", "192.168.1.1",      "169.254.169.254",
                              "100.64.0.1",  "224.0.0.1",      "255.255.255.255",  "::1",
                              "::",          "fe80::1",        "fc00::1",          "fd12:3456::1",
                              "fec0::1",     "ff02::1",        "::ffff:127.0.0.1", "::ffff:10.0.0.1",
                              "::127.0.0.1", "64:ff9b::7f00:1"})
    EXPECT_TRUE(local(address)) << address;
  for (const char *address : {"8.8.8.8", "1.1.1.1", "172.32.0.1", "192.169.0.1", "2a00:1450:4001::200e",
                              "::ffff:8.8.8.8", "2606:4700::1111"})
    EXPECT_FALSE(local(address)) << address;
}

TEST(AddressGuard, RefusesLocalHostsAndUserInformationInTheUrl) {
  const AddressGuard guard;
  for (const char *url :
       {"http://127.0.0.1:8080/", "http://localhost/", "http://LOCALHOST.:1/", "http://app.localhost/x",
        "https://[::1]:443/", "http://10.0.0.7/", "http://169.254.169.254/latest/meta-data/",
        "http://[::ffff:127.0.0.1]/", "http://0.0.0.0:9/", "http://[fe80::1]/"}) {
    const Result<void> checked = guard.check_url(url);
    ASSERT_FALSE(checked.ok()) << url;
    EXPECT_NE(checked.error().find(local_text), std::string::npos) << checked.error();
  }
  for (const char *url : {"https://oauth2.googleapis.com@127.0.0.1:9/token", "https://user:pw@example.com/",
                          "https://a@oauth2.googleapis.com/token"}) {
    const Result<void> checked = guard.check_url(url);
    ASSERT_FALSE(checked.ok()) << url;
    EXPECT_NE(checked.error().find("user name or password"), std::string::npos) << checked.error();
  }
  for (const char *url : {"https://gutendex.com/books?page=2", "http://export.arxiv.org/api/query",
                          "https://8.8.8.8/", "https://[2606:4700::1111]/"})
    EXPECT_TRUE(guard.check_url(url).ok()) << url;
}

// A URL's host can spell an IPv4 address in one to four parts, each decimal, octal (a leading 0) or
// hexadecimal (0x), the last part filling the bytes left: URL parsers and proxies read these as the
// address they name, so the check does too. A host that ends in a number but is no such address is
// refused rather than guessed at.
TEST(AddressGuard, ReadsEveryIPv4SpellingAsTheAddressItNames) {
  const AddressGuard guard;
  for (const char *url :
       {"http://2130706433/", "http://0x7f.1/", "http://127.1/", "http://127.0.1/", "http://0177.0.0.1/",
        "http://0x7f000001/", "http://0X7F.0.0.01/", "http://017700000001/", "http://127.1./", "http://10.1/",
        "http://3232235777/", "http://0/", "http://0xa9fea9fe/latest/meta-data/",
        "https://0x7f.0x0.0x0.0x1:8443/"}) {
    const Result<void> checked = guard.check_url(url);
    ASSERT_FALSE(checked.ok()) << url;
    EXPECT_NE(checked.error().find(local_text), std::string::npos) << url << ": " << checked.error();
  }
  for (const char *url : {"http://4294967296/", "http://127.0.0.0.1/", "http://0x1ffffffff/",
                          "http://1.2.3.08/", "http://256.0.0.1/"})
    EXPECT_FALSE(guard.check_url(url).ok()) << url;
  for (const char *url : {"http://134744072/", "http://0x8.0x8.0x8.0x8/", "http://8.8.2056/",
                          "http://1.2.3.example/", "http://0x7f.example.com/", "http://127x1/"})
    EXPECT_TRUE(guard.check_url(url).ok()) << url;
}

class GuardedRequest : public ::testing::Test {
protected:
  FakeHttpServer recorder{[](const FakeRequest &) { return FakeResponse{.body = "local secret"}; }};
  std::string at(const std::string &host) const {
    return "http://" + host + ":" + std::to_string(recorder.port()) + "/private";
  }
};

// A name that resolves to this machine: no address literal, so only the check made when the
// connection is opened can see where it goes. The test's own name table makes it one on every
// machine, whatever the hosts file says.
constexpr const char *loopback_name = "loopback.tavro.test";

TEST_F(GuardedRequest, ANameThatResolvesToThisMachineIsRefusedBeforeAnythingIsSent) {
  const TestNames names(testing::NameTable{{loopback_name, {"127.0.0.1"}}});
  const auto guard = std::make_shared<const AddressGuard>();
  for (const std::string host : {"127.0.0.1", "localhost", "[::ffff:127.0.0.1]", loopback_name}) {
    Result<HttpResponse> answer = http_request({.url = at(host), .guard = guard});
    ASSERT_FALSE(answer.ok()) << host;
    EXPECT_NE(answer.error().find(local_text), std::string::npos) << host << ": " << answer.error();
  }
  EXPECT_TRUE(recorder.requests().empty());

  // Without a guard (the host's own uses, the tests' fakes) the same server answers under that name.
  Result<HttpResponse> unguarded = http_request({.url = at(loopback_name)});
  ASSERT_TRUE(unguarded.ok()) << unguarded.error();
  EXPECT_EQ(recorder.requests().size(), 1u);
}

TEST_F(GuardedRequest, AnAddressTheTestSettingNamesIsReachedAndNothingElse) {
  const auto guard =
      std::make_shared<const AddressGuard>(std::vector<AllowedEndpoint>{{"127.0.0.1", recorder.port()}});
  Result<HttpResponse> answer = http_request({.url = at("127.0.0.1"), .guard = guard});
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(std::string(answer.value().body.begin(), answer.value().body.end()), "local secret");

  // The named server redirects to another one on this machine, which the setting does not name.
  FakeHttpServer other([](const FakeRequest &) { return FakeResponse{.body = "other secret"}; });
  FakeHttpServer redirecting([&](const FakeRequest &) {
    return FakeResponse{.status = 302, .reason = "Found", .headers = {{"Location", other.url("/x")}}};
  });
  const auto named =
      std::make_shared<const AddressGuard>(std::vector<AllowedEndpoint>{{"127.0.0.1", redirecting.port()}});
  Result<HttpResponse> redirected = http_request({.url = redirecting.url("/go"), .guard = named});
  ASSERT_FALSE(redirected.ok());
  EXPECT_NE(redirected.error().find(local_text), std::string::npos) << redirected.error();
  EXPECT_EQ(redirecting.requests().size(), 1u);
  EXPECT_TRUE(other.requests().empty());
}

TEST_F(GuardedRequest, TheServiceSettingNamesItsAddresses) {
  const std::string setting =
      R"({"gutendex": "http://127.0.0.1:)" + std::to_string(recorder.port()) + R"("})";
  setenv("TAVRO_TEST_SERVICE_URLS", setting.c_str(), 1);
  const auto guard = std::make_shared<const AddressGuard>(AddressGuard::from_environment());
  unsetenv("TAVRO_TEST_SERVICE_URLS");
  EXPECT_TRUE(http_request({.url = at("127.0.0.1"), .guard = guard}).ok());
  EXPECT_FALSE(http_request({.url = at("localhost"), .guard = guard}).ok()); // not the name it gives
  EXPECT_FALSE(guard->check_url("http://127.0.0.1:1/").ok());
  EXPECT_FALSE(guard->check_url("http://127.0.0.2:" + std::to_string(recorder.port()) + "/").ok());

  const auto unset = std::make_shared<const AddressGuard>(AddressGuard::from_environment());
  EXPECT_FALSE(http_request({.url = at("127.0.0.1"), .guard = unset}).ok());
  EXPECT_EQ(recorder.requests().size(), 1u);
}

// The token relay carries the authorization code or the refresh token: a crafted endpoint must not
// send it to this machine.
TEST_F(GuardedRequest, TheTokenRelaySendsNothingToThisMachine) {
  unsetenv("TAVRO_TEST_ALLOW_LOOPBACK_HTTP");
  const CommandHost host;
  const std::string port = std::to_string(recorder.port());
  for (const std::string &url :
       {"https://oauth2.googleapis.com@127.0.0.1:" + port + "/token", "https://127.0.0.1:" + port + "/token",
        "https://localhost:" + port + "/token", "https://[::ffff:127.0.0.1]:" + port + "/token"}) {
    Result<std::string> answer = oauth_token_request(host, url, {{"code", "secret-code"}});
    ASSERT_FALSE(answer.ok()) << url;
  }
  EXPECT_TRUE(recorder.requests().empty());

  // With the test setting the fake provider on 127.0.0.1 is still reached, but not through a URL
  // that hides it behind another host's name.
  setenv("TAVRO_TEST_ALLOW_LOOPBACK_HTTP", "1", 1);
  EXPECT_TRUE(oauth_token_request(host, at("127.0.0.1"), {{"code", "c"}}).ok());
  EXPECT_FALSE(
      oauth_token_request(host, "http://oauth2.googleapis.com@127.0.0.1:" + port + "/token", {{"code", "c"}})
          .ok());
  unsetenv("TAVRO_TEST_ALLOW_LOOPBACK_HTTP");
  EXPECT_EQ(recorder.requests().size(), 1u);
}

} // namespace
} // namespace tavro
