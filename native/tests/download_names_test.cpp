/*
 * Checks the two steps that turn a suggested download name into a path: safe_download_name reduces
 * it to a plain file name, and unique_download_path finds a free place for that name in a folder.
 */
#include "lib/core/download_names.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(DownloadNames, SuggestedNamesBecomePlainFileNames) {
  // Only the part after the last slash or backslash survives, and a leading dot is dropped. When
  // nothing is left, as with "folder/", the name becomes "download".
  const std::pair<const char *, const char *> cases[] = {
      {"report.pdf", "report.pdf"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\a\\notes.md", "notes.md"},
      {".hidden", "hidden"},
      {"", "download"},
      {"folder/", "download"},
  };
  for (const auto &[suggested, expected] : cases)
    EXPECT_EQ(tavro::safe_download_name(suggested), expected) << suggested;
}

TEST(DownloadNames, TakenNamesGetANumberBeforeTheExtension) {
  // The process id keeps test runs at the same time apart; a leftover folder with the same id is
  // removed first.
  const auto folder =
      std::filesystem::temp_directory_path() / ("tavro-downloads-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  EXPECT_EQ(tavro::unique_download_path(folder, "notes.md"), folder / "notes.md");
  std::ofstream(folder / "notes.md") << "first";
  EXPECT_EQ(tavro::unique_download_path(folder, "notes.md"), folder / "notes (1).md");
  std::ofstream(folder / "notes (1).md") << "second";
  EXPECT_EQ(tavro::unique_download_path(folder, "notes.md"), folder / "notes (2).md");
  // Without an extension the number goes at the end.
  std::ofstream(folder / "README") << "x";
  EXPECT_EQ(tavro::unique_download_path(folder, "README"), folder / "README (1)");
  std::filesystem::remove_all(folder);
}

} // namespace
