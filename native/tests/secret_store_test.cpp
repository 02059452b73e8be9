// The desktop keyring. The round trip needs a Secret Service (run the tests under with-keyring.sh);
// without one it is skipped. The rejection runs in a fresh child process whose session bus is gone.
#include "lib/core/secret_store.hpp"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tavro {
namespace {

const std::string keyring_unavailable = "The desktop keyring is not available: ";

// A name of this run only, so that runs side by side or left-overs of a crash do not meet.
std::string test_secret_name(const char *what) {
  return std::string("tokens:test-") + what + "-" + std::to_string(::getpid());
}

TEST(SecretStore, RoundTrip) {
  const char *bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus)
    GTEST_SKIP() << "No D-Bus session bus: run the tests under native/tests/with-keyring.sh";
  const std::string name = test_secret_name("round-trip"), other = test_secret_name("other");
  // Writing is the real test of a usable keyring: a locked one can still be read (and answers nothing).
  if (Result<void> probe = secret_set(name, "probe"); !probe.ok())
    GTEST_SKIP() << "No usable Secret Service (" << probe.error() << "): run under with-keyring.sh";
  EXPECT_EQ(secret_get(name).value(), "probe");
  EXPECT_EQ(secret_get(other).value(), std::nullopt);

  const std::string tokens =
      R"({"access_token":"ya29.a0Af\u00e9","refresh_token":"1//0g","expires_at":1700000000000})";
  ASSERT_TRUE(secret_set(name, tokens).ok());
  ASSERT_TRUE(secret_set(other, "second").ok());
  EXPECT_EQ(secret_get(name).value(), tokens);

  ASSERT_TRUE(secret_set(name, "replaced \xC3\xA9").ok());
  EXPECT_EQ(secret_get(name).value(), "replaced \xC3\xA9");
  EXPECT_EQ(secret_get(other).value(), "second") << "secrets are told apart by name";

  ASSERT_TRUE(secret_delete(name).ok());
  EXPECT_EQ(secret_get(name).value(), std::nullopt);
  EXPECT_TRUE(secret_delete(name).ok()) << "deleting what is not there is no error";
  EXPECT_EQ(secret_get(other).value(), "second");
  ASSERT_TRUE(secret_delete(other).ok());
}

TEST(SecretStore, RefusesTextsItCouldNotKeepWhole) {
  EXPECT_FALSE(secret_set("name", std::string("a\0b", 3)).ok());
  EXPECT_FALSE(secret_set(std::string("n\0m", 3), "v").ok());
  EXPECT_FALSE(secret_get(std::string("n\0m", 3)).ok());
  EXPECT_FALSE(secret_delete(std::string("n\0m", 3)).ok());
}

// Each call reports the keyring's absence on standard error and exits 0 when all three say it clearly.
[[noreturn]] void use_keyring_without_a_session_bus() {
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tavro-test/bus", 1);
  const Result<std::optional<std::string>> read = secret_get("tokens:gdrive");
  const Result<void> written = secret_set("tokens:gdrive", "{}");
  const Result<void> deleted = secret_delete("tokens:gdrive");
  bool all_clear = true;
  for (const std::string &error :
       {read.ok() ? std::string() : read.error(), written.ok() ? std::string() : written.error(),
        deleted.ok() ? std::string() : deleted.error()}) {
    std::fprintf(stderr, "[%s]\n", error.c_str());
    all_clear = all_clear && error.starts_with(keyring_unavailable);
  }
  std::fflush(stderr);
  std::_Exit(all_clear ? 0 : 1);
}

TEST(SecretStoreDeathTest, RejectsClearlyWithoutASecretService) {
  // "threadsafe" runs the child as a fresh process, so no bus connection of this process is inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(use_keyring_without_a_session_bus(), ::testing::ExitedWithCode(0),
              "\\[The desktop keyring is not available: [^]]+\\]");
}

} // namespace
} // namespace tavro
