/*
 * Checks which paths a FileScope lets be read or made into folders, and which leftovers
 * remove_stale_partial_files deletes. Each test works in a tree where SetUp makes one folder for
 * the program and, outside it, a folder with two files. A scope starts from the program's folders
 * alone; allow_chosen_file and allow_chosen_folder then widen it, and the tests ask may_read and
 * may_make_folder about paths inside, beside and outside what was admitted.
 */
#include "lib/core/file_scope.hpp"
#include "lib/core/store_service.hpp"

#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using tavro::FileScope;

class Scope : public ::testing::Test {
protected:
  void SetUp() override {
    own_ = root_ / "data" / "com.example";
    fs::create_directories(own_ / "books");
    fs::create_directories(root_ / "elsewhere");
    write(own_ / "tavro-settings.json");
    write(root_ / "elsewhere" / "picked.epub");
    write(root_ / "elsewhere" / "secret.txt");
  }

  static void write(const fs::path &path, const std::string &text = "x") { std::ofstream(path) << text; }

  // Must stay declared before root_: members are initialised in order of declaration, and root_ is
  // taken from scratch_.path().
  tavro::test_files::ScratchFolder scratch_{"tavro-scope"};
  const fs::path root_ = scratch_.path();
  fs::path own_;
};

TEST_F(Scope, ReadsWhatTheUserChoseAndWhatTheProgramOwns) {
  // The second folder does not exist, so a scope has to accept a program folder that is still to
  // be made.
  FileScope scope({own_, root_ / "config-not-made-yet"});
  const fs::path picked = root_ / "elsewhere" / "picked.epub";
  EXPECT_FALSE(scope.may_read(picked));
  scope.allow_chosen_file(picked);

  struct Case {
    const char *what;
    fs::path path;
    bool readable;
  };
  // own_ is data/com.example, so two .. steps lead back to root_ and on to elsewhere/secret.txt:
  // the path begins with own_ as text and must still be refused. The sibling com.example-other
  // likewise rules out a plain prefix comparison. books/none is readable though absent, because
  // the answer depends on place and not on existence.
  const std::vector<Case> cases = {
      {"the picked file", picked, true},
      {"the picked file through ..", root_ / "elsewhere" / ".." / "elsewhere" / "picked.epub", true},
      {"a file beside the picked one", root_ / "elsewhere" / "secret.txt", false},
      {"the picked file's folder", root_ / "elsewhere", false},
      {"a store file", own_ / "tavro-settings.json", true},
      {"the books folder", own_ / "books", true},
      {"a missing file in the program's folder", own_ / "books" / "none", true},
      {".. out of the program's folder", own_ / ".." / ".." / "elsewhere" / "secret.txt", false},
      {"a system file", "/etc/passwd", false},
      {"the process environment", "/proc/self/environ", false},
      {"a relative path", "elsewhere/picked.epub", false},
      {"an empty path", "", false},
      {"a sibling whose name starts like the folder", fs::path(own_.string() + "-other") / "x", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(scope.may_read(c.path), c.readable) << c.what << ": " << c.path;
}

TEST_F(Scope, ALinkOutOfTheProgramsFoldersIsFollowedAndRefused) {
  FileScope scope({own_});
  // Both links lie inside own_ but lead to elsewhere, so the answer has to come from where a path
  // ends up, not from how it is spelled.
  fs::create_symlink(root_ / "elsewhere" / "secret.txt", own_ / "books" / "link");
  fs::create_directory_symlink(root_ / "elsewhere", own_ / "linked-folder");
  EXPECT_FALSE(scope.may_read(own_ / "books" / "link"));
  EXPECT_FALSE(scope.may_read(own_ / "linked-folder" / "secret.txt"));
  // The last part, new, does not exist, so the link must be resolved in the part of the path that
  // does.
  EXPECT_FALSE(scope.may_make_folder(own_ / "linked-folder" / "new"));
}

TEST_F(Scope, AChosenFolderAdmitsWhatLiesInside) {
  FileScope scope({own_});
  scope.allow_chosen_folder(root_ / "elsewhere");
  EXPECT_TRUE(scope.may_read(root_ / "elsewhere" / "secret.txt"));
  EXPECT_FALSE(scope.may_read(root_ / "data"));
}

// A drop or a launch argument names files: one that names a folder opens nothing below it. Only a
// folder dialog's answer admits a folder.
TEST_F(Scope, AFolderDroppedOrNamedAtLaunchAdmitsNothing) {
  FileScope scope({own_});
  scope.allow_chosen_file(root_ / "elsewhere");
  // The same folder in another spelling must admit as little.
  scope.allow_chosen_file(root_ / "elsewhere" / ".");
  EXPECT_FALSE(scope.may_read(root_ / "elsewhere" / "secret.txt"));
  EXPECT_FALSE(scope.may_read(root_ / "elsewhere" / "picked.epub"));
  EXPECT_FALSE(scope.may_read(root_ / "elsewhere"));
  // The files a drop carries are admitted one by one, and nothing beside them.
  scope.allow_chosen_file(root_ / "elsewhere" / "picked.epub");
  EXPECT_TRUE(scope.may_read(root_ / "elsewhere" / "picked.epub"));
  EXPECT_FALSE(scope.may_read(root_ / "elsewhere" / "secret.txt"));
}

TEST_F(Scope, FoldersAreMadeOnlyInsideTheProgramsOwn) {
  FileScope scope({own_});
  // Choosing a folder widens reading only; making elsewhere/new is still refused.
  scope.allow_chosen_folder(root_ / "elsewhere");
  EXPECT_TRUE(scope.may_make_folder(own_ / "covers" / "cache"));
  EXPECT_FALSE(scope.may_make_folder(root_ / "elsewhere" / "new"));
  EXPECT_FALSE(scope.may_make_folder("/tmp/tavro-anywhere"));
  EXPECT_FALSE(scope.may_make_folder(own_ / ".." / "escape"));
}

TEST_F(Scope, StaleTemporaryFilesGoAndNothingElse) {
  const fs::path books = own_ / "books";
  // A stale name is .tavro-, 32 lowercase hexadecimal digits and .part; the kept names each miss
  // some part of that.
  const std::string token(32, 'a');
  const std::vector<std::string> stale = {".tavro-" + token + ".part",
                                          ".tavro-0123456789abcdef0123456789abcdef.part"};
  const std::vector<std::string> kept = {
      "lib-123",                                  // a book
      "lib-123.part",                             // a book whose id ends like that
      ".tavro-" + token + ".part.keep",           // not the pattern
      ".tavro-" + std::string(31, 'a') + ".part", // too short
      ".tavro-" + std::string(32, 'A') + ".part", // not our digits
      "tavro-" + token + ".part",                 // no leading dot
  };
  for (const auto &name : stale)
    write(books / name);
  for (const auto &name : kept)
    write(books / name);
  fs::create_directory(books / (".tavro-" + std::string(32, 'b') + ".part")); // a folder is left alone

  EXPECT_EQ(tavro::remove_stale_partial_files(books), stale.size());
  for (const auto &name : stale)
    EXPECT_FALSE(fs::exists(books / name)) << name;
  for (const auto &name : kept)
    EXPECT_TRUE(fs::exists(books / name)) << name;
  EXPECT_TRUE(fs::is_directory(books / (".tavro-" + std::string(32, 'b') + ".part")));
  // A missing folder means nothing to remove, not a failure.
  EXPECT_EQ(tavro::remove_stale_partial_files(root_ / "missing"), 0u);
}

} // namespace
