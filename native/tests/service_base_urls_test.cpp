/*
 * Follows the service addresses from JSON text to a map, and from a map to a script for the page,
 * then checks that the environment variable decides whether there is a script at all.
 */
#include "lib/core/service_base_urls.hpp"

#include <gtest/gtest.h>

namespace {

using Urls = std::map<std::string, std::string>;

TEST(ServiceBaseUrls, OnlyWellFormedEntriesAreKept) {
  // A trailing slash is cut, and a bad entry is dropped without an error. The x in the raw strings
  // is needed because alert(1)" would end a plain one; the \n inside is a JSON escape, so the URL
  // holds a real line break.
  const std::pair<const char *, Urls> cases[] = {
      {R"x({"gutendex":"http://127.0.0.2:4000/","arxiv":"https://example.test/base"})x",
       {{"gutendex", "http://127.0.0.2:4000"}, {"arxiv", "https://example.test/base"}}},
      {R"x({"google-drive":"http://127.0.0.2:9","open_alex":"http://h"})x",
       {{"google-drive", "http://127.0.0.2:9"}, {"open_alex", "http://h"}}},
      {R"x({"Upper":"http://h","bad name":"http://h","num":5,"js":"javascript:alert(1)"})x", {}},
      {R"x({"file":"file:///etc","blank":"http://a b","newline":"http://a\nb","empty":"http://"})x", {}},
      {R"x(["http://h"])x", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(tavro::parse_service_base_urls(text), expected) << text;
}

TEST(ServiceBaseUrls, TheScriptDefinesAFrozenNonConfigurableMap) {
  EXPECT_FALSE(tavro::service_base_urls_script({}).has_value());
  const auto script = tavro::service_base_urls_script({{"arxiv", "http://127.0.0.2:1/'</script>\u00e9"}});
  ASSERT_TRUE(script.has_value());
  EXPECT_NE(script->find("Object.defineProperty(window, '__TAVRO_SERVICE_BASE_URLS__'"), std::string::npos);
  EXPECT_NE(script->find("Object.freeze({\"arxiv\":\"http://127.0.0.2:1/'</script>\\u00e9\"})"),
            std::string::npos);
  EXPECT_NE(script->find("configurable: false"), std::string::npos);
  EXPECT_NE(script->find("writable: false"), std::string::npos);
}

// The variable belongs to the whole process, so it is cleared first, against an inherited value,
// and again at the end for later tests.
TEST(ServiceBaseUrls, NothingIsDefinedWithoutTheVariable) {
  ::unsetenv(tavro::service_base_urls_variable);
  EXPECT_FALSE(tavro::service_base_urls_script_from_environment().has_value());
  ::setenv(tavro::service_base_urls_variable, R"x({"gutendex":"http://127.0.0.2:5"})x", 1);
  EXPECT_TRUE(tavro::service_base_urls_script_from_environment().has_value());
  ::unsetenv(tavro::service_base_urls_variable);
}

} // namespace
