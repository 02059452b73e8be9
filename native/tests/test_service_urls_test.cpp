// The test-only service addresses: only loopback http(s) base URLs pass, trailing slashes dropped.
#include "lib/core/test_service_urls.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(TestServiceUrls, KeepsOnlyLoopbackBaseUrls) {
  const Json urls = parse_test_service_urls(R"({
    "google-apis": "http://127.0.0.2:8123/",
    "microsoft-graph": "https://localhost:9000",
    "ipv6": "http://[::1]:81",
    "remote": "https://www.googleapis.com",
    "lookalike": "http://127.0.0.1.example.com",
    "other-scheme": "file:///etc/passwd",
    "with-query": "http://127.0.0.1:1/?x=1",
    "with-user": "http://user@127.0.0.1:1",
    "not-text": 12
  })");
  // The whole object is compared, so an entry wrongly let through fails the test just as a lost
  // one does.
  EXPECT_EQ(urls, Json::parse(R"({
    "google-apis": "http://127.0.0.2:8123",
    "microsoft-graph": "https://localhost:9000",
    "ipv6": "http://[::1]:81"
  })"));
}

TEST(TestServiceUrls, UnreadableSettingGivesNothing) {
  EXPECT_EQ(parse_test_service_urls("not json"), Json::object());
  // This is valid JSON, but a list gives its address no service name to stand under.
  EXPECT_EQ(parse_test_service_urls(R"(["http://127.0.0.1:1"])"), Json::object());
}

TEST(TestServiceUrls, PageScriptPublishesAFrozenObject) {
  ::setenv(test_service_urls_variable, R"({"google-apis": "http://127.0.0.2:5"})", 1);
  const std::string script = test_service_urls_page_script();
  EXPECT_NE(script.find("__TAVRO_TEST_SERVICE_URLS__"), std::string::npos);
  EXPECT_NE(script.find("Object.freeze({\"google-apis\":\"http://127.0.0.2:5\"})"), std::string::npos);
  EXPECT_NE(script.find("configurable: false"), std::string::npos);
  ::setenv(test_service_urls_variable, R"({"remote": "https://example.com"})", 1);
  // With its only entry refused, the script is empty, as when the variable is unset, instead of
  // publishing an empty object.
  EXPECT_EQ(test_service_urls_page_script(), "");
  ::unsetenv(test_service_urls_variable);
  EXPECT_EQ(test_service_urls_page_script(), "");
}

} // namespace
} // namespace tavro
