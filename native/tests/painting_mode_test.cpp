/*
 * Checks how the contents of a dri folder decide whether an environment variable asks for CPU
 * painting. A render node leaves the variable alone, its absence sets it to "1", and a value
 * already present wins over both. The environment is shared by the whole process, so the fixture
 * clears the variable before each test and restores it afterwards.
 */
#include "lib/core/painting_mode.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char *variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// A dri folder of the test's own, and the variable put back as it was.
class PaintingMode : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and test name keep runs that happen side by side out of each other's folder.
    dri = std::filesystem::temp_directory_path() /
          ("tavro-dri-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dri);
    // Copied into a string before the unset, since the pointer from getenv need not survive a
    // change to the environment.
    if (const char *value = std::getenv(variable))
      saved = value;
    unsetenv(variable);
  }
  void TearDown() override {
    std::filesystem::remove_all(dri);
    if (saved)
      setenv(variable, saved->c_str(), 1);
    else
      unsetenv(variable);
  }
  // An ordinary file will do as a device node here: detection is expected to succeed with one
  // named renderD128.
  void add(const std::string &name) { std::ofstream(dri / name).put('\n'); }
  // Tells an unset variable, nullopt, from one set to an empty text.
  static std::optional<std::string> now() {
    const char *value = std::getenv(variable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

  std::filesystem::path dri;
  std::optional<std::string> saved;
};

TEST_F(PaintingMode, CpuPaintingIsAskedForOnlyWhereNoGpuRenderNodeIs) {
  struct Case {
    const char *what;
    std::vector<std::string> entries;
    bool gpu;
  };
  for (const Case &c : {Case{"an empty dri folder", {}, false},
                        Case{"a display card without a render node", {"card0"}, false},
                        Case{"a render node", {"card0", "renderD128"}, true}}) {
    SCOPED_TRACE(c.what);
    // Each case starts afresh. Without the unset below, the "1" from an earlier case would still
    // be there in the render node case, which expects no value.
    std::filesystem::remove_all(dri);
    std::filesystem::create_directories(dri);
    unsetenv(variable);
    for (const std::string &entry : c.entries)
      add(entry);
    EXPECT_EQ(tavro::has_gpu_render_node(dri), c.gpu);
    tavro::prefer_cpu_painting_without_gpu(dri);
    EXPECT_EQ(now(), c.gpu ? std::nullopt : std::optional<std::string>("1"));
  }
}

TEST_F(PaintingMode, NoDriFolderMeansNoGpu) {
  std::filesystem::remove_all(dri);
  EXPECT_FALSE(tavro::has_gpu_render_node(dri));
  tavro::prefer_cpu_painting_without_gpu(dri);
  EXPECT_EQ(now(), std::optional<std::string>("1"));
}

TEST_F(PaintingMode, ASettingAlreadyInTheEnvironmentIsKept) {
  // The folder is empty, so "1" would be chosen if the variable were not already set; "0" shows
  // that the earlier value is respected.
  setenv(variable, "0", 1);
  tavro::prefer_cpu_painting_without_gpu(dri);
  EXPECT_EQ(now(), std::optional<std::string>("0"));
}

} // namespace
