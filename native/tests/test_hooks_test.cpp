// The test-only switches: read from the environment alone and published read-only to the page.
#include "lib/core/test_hooks.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(TestHooks, TimeScaleAcceptsOnlyAFactorAboveZeroUpToOne) {
  EXPECT_EQ(parse_test_time_scale("0.1"), 0.1);
  EXPECT_EQ(parse_test_time_scale("1"), 1.0);
  EXPECT_EQ(parse_test_time_scale(".25"), 0.25);
  // Several of these, such as " 0.1", "1e-3", "nan" and "inf", would pass a general number parser,
  // so the accepted form is narrower than that: digits with at most one point. "0" and "1.5" are
  // well formed but out of range.
  for (const char *refused :
       {"", "0", "0.0", "-0.5", "1.5", "2", "0.1s", " 0.1", "1e-3", "nan", "inf", ".", "0..1", "0,5"})
    EXPECT_EQ(parse_test_time_scale(refused), std::nullopt) << refused;
}

TEST(TestHooks, TimeScaleComesOnlyFromTheEnvironment) {
  // Builds the whole expected script, so the comparison also fails on extra text. That is why the
  // other switch is unset first: the environment is shared by all tests in the process.
  const auto published = [](const std::string &value) {
    return "Object.defineProperty(window, '__TAVRO_TEST_TIME_SCALE__', { value: " + value +
           ", writable: false, configurable: false, enumerable: false });";
  };
  ::unsetenv("TAVRO_TEST_UNSANITIZED_SECTIONS");
  ::unsetenv(test_time_scale_variable);
  // Without the setting the factor is still defined, as 1, so that the page cannot define its own.
  EXPECT_EQ(test_hooks_page_script(), published("1.0"));

  ::setenv(test_time_scale_variable, "0.2", 1);
  EXPECT_EQ(test_hooks_page_script(), published("0.2"));

  ::setenv(test_time_scale_variable, "5", 1);
  // A value out of range counts as no setting; it is not cut down to the limit.
  EXPECT_EQ(test_hooks_page_script(), published("1.0"));
  ::unsetenv(test_time_scale_variable);
}

TEST(TestHooks, BothSwitchesCanBeOnTogether) {
  ::setenv("TAVRO_TEST_UNSANITIZED_SECTIONS", "1", 1);
  ::setenv(test_time_scale_variable, "0.5", 1);
  const std::string script = test_hooks_page_script();
  // Searching for fragments leaves the order of the two definitions open.
  EXPECT_NE(script.find("'__TAVRO_TEST_UNSANITIZED_SECTIONS__', { value: true"), std::string::npos) << script;
  EXPECT_NE(script.find("'__TAVRO_TEST_TIME_SCALE__', { value: 0.5"), std::string::npos) << script;
  ::unsetenv("TAVRO_TEST_UNSANITIZED_SECTIONS");
  ::unsetenv(test_time_scale_variable);
}

} // namespace
} // namespace tavro
