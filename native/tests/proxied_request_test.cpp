// Behind a proxy the connection goes to the proxy, and the proxy resolves the address the URL
// names: a request on the page's behalf must be refused before it reaches the proxy when that
// address is this machine's, however the URL spells it and whatever name resolves to it. A proxy
// set in the environment (as a desktop session or a shell profile sets it) is on 127.0.0.1 here,
// beside a recording server that stands for a local service.
#include "fake_http_server.hpp"
#include "lib/core/address_guard.hpp"
#include "lib/core/http_client.hpp"
#include "test_resolver.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tavro {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::TestNames;

constexpr const char *local_text = "is on this machine or a local network";

// Sets a variable for the test's length, and puts back what was there.
class ScopedVariable {
public:
  ScopedVariable(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name))
      previous_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedVariable(const ScopedVariable &) = delete;
  ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
  const char *name_;
  std::optional<std::string> previous_;
};

class ProxiedRequest : public ::testing::Test {
protected:
  FakeHttpServer local_service{[](const FakeRequest &) { return FakeResponse{.body = "local secret"}; }};
  // Answers every request itself; what it was asked for is in its requests' targets.
  FakeHttpServer proxy{[](const FakeRequest &) { return FakeResponse{.body = "from the proxy"}; }};
  ScopedVariable http_proxy{"http_proxy", proxy.url().c_str()};
  ScopedVariable https_proxy{"https_proxy", proxy.url().c_str()};
  ScopedVariable no_proxy{"no_proxy", nullptr};
  ScopedVariable no_proxy_upper{"NO_PROXY", nullptr};
  TestNames names{testing::NameTable{{"loopback.tavro.test", {"127.0.0.1"}},
                                     {"mapped.tavro.test", {"::ffff:127.0.0.1"}},
                                     {"private.tavro.test", {"192.168.1.20"}},
                                     {"public.tavro.test", {"93.184.215.14"}}}};

  std::string port() const { return std::to_string(local_service.port()); }
};

TEST_F(ProxiedRequest, NoSpellingOfThisMachineReachesTheProxy) {
  // The proxy is in use: a request to an address on the internet goes to it.
  const auto guard = std::make_shared<const AddressGuard>();
  Result<HttpResponse> remote = http_request({.url = "http://public.tavro.test/books", .guard = guard});
  ASSERT_TRUE(remote.ok()) << remote.error();
  EXPECT_EQ(std::string(remote.value().body.begin(), remote.value().body.end()), "from the proxy");
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, "http://public.tavro.test/books");

  for (const std::string host :
       {"127.0.0.1", "127.1", "127.0.1", "2130706433", "0x7f.1", "0x7f000001", "0177.0.0.1", "0X7F.0.0.01",
        "017700000001", "127.1.", "localhost", "[::1]", "[::ffff:127.0.0.1]", "loopback.tavro.test",
        "LOOPBACK.tavro.test.", "mapped.tavro.test", "private.tavro.test"}) {
    const std::string url = "http://" + host + ":" + port() + "/private";
    Result<HttpResponse> answer = http_request({.url = url, .guard = guard});
    ASSERT_FALSE(answer.ok()) << url;
    EXPECT_NE(answer.error().find(local_text), std::string::npos) << url << ": " << answer.error();
  }
  EXPECT_EQ(proxy.requests().size(), 1u) << "the proxy was asked for " << proxy.requests().back().target;
  EXPECT_TRUE(local_service.requests().empty());
}

// The test setting that points a service at a fake server on this machine still reaches it, through
// the proxy as without one, and only at the address and port it names.
TEST_F(ProxiedRequest, TheAddressATestSettingNamesIsStillReached) {
  const auto named =
      std::make_shared<const AddressGuard>(std::vector<AllowedEndpoint>{{"127.0.0.1", local_service.port()}});
  Result<HttpResponse> answer = http_request({.url = local_service.url("/fake"), .guard = named});
  ASSERT_TRUE(answer.ok()) << answer.error();
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].target, local_service.url("/fake"));

  for (const std::string &url :
       {std::string("http://127.0.0.1:1/other-port"), "http://127.0.0.2:" + port() + "/other-address",
        "http://0x7f000002:" + port() + "/spelt-otherwise"})
    EXPECT_FALSE(http_request({.url = url, .guard = named}).ok()) << url;
  EXPECT_EQ(proxy.requests().size(), 1u);
}

} // namespace
} // namespace tavro
