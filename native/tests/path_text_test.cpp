/*
 * Checks path handling done purely on text, and the lookup of named base folders. The path cases
 * sit in one table, and a small dispatcher turns each operation's name into a call and its answer
 * into a string, so one comparison serves them all. The folder cases use made-up user and
 * application paths, which keeps the results independent of the machine. In both tables a refusal
 * is written as text with a "refused: " prefix.
 */
#include "lib/core/base_directories.hpp"
#include "lib/core/path_text.hpp"

#include <gtest/gtest.h>

namespace {

namespace path_text = tavro::path_text;

struct TextCase {
  const char *operation;
  std::vector<std::string> given;
  std::string expected;
};

// A misspelt operation ends in the last return, whose text matches no expected value, so the case
// fails instead of passing unnoticed.
std::string run(const TextCase &c) {
  const std::string op = c.operation;
  // Cases without arguments, such as join of nothing, must not index into the empty list.
  const std::string first = c.given.empty() ? "" : c.given[0];
  if (op == "normalize")
    return path_text::normalize(first);
  if (op == "join")
    return path_text::join(c.given);
  // The working folder is passed in, so relative results do not depend on where the test runs.
  if (op == "resolve")
    return path_text::resolve(c.given, "/work/here");
  if (op == "dirname")
    return path_text::dirname(first);
  if (op == "basename")
    return path_text::basename(first, c.given.size() > 1 ? c.given[1] : "");
  if (op == "extname")
    return path_text::extname(first);
  if (op == "is_absolute")
    return path_text::is_absolute(first) ? "true" : "false";
  // Reads two entries without checking, so an "inside" case must list both the base and the path.
  if (op == "inside") {
    auto inside = path_text::inside(c.given[0], c.given[1]);
    return inside.ok() ? inside.value() : "refused: " + inside.error();
  }
  return "unknown operation";
}

TEST(PathText, AnswersEachOperationOnTextAlone) {
  // In "../x/../../y" the first ".." stays, x is cancelled by the next one, and the third has
  // nothing left to cancel, giving "../../y". In an absolute path surplus ".." stops at "/". An
  // absolute part makes join start over, so "/usr", "lib", "/etc", "hosts" gives "/etc/hosts". A
  // leading dot does not begin an extension, and a suffix equal to the whole name is not removed
  // from it.
  const TextCase cases[] = {
      {"normalize", {"a//b/../c/"}, "a/c"},
      {"normalize", {"/a/./b/../../.."}, "/"},
      {"normalize", {"../x/../../y"}, "../../y"},
      {"normalize", {""}, "."},
      {"normalize", {"./"}, "."},
      {"normalize", {"//srv///share"}, "/srv/share"},
      {"join", {"a", "b", "../c"}, "a/c"},
      {"join", {"/usr", "lib", "/etc", "hosts"}, "/etc/hosts"},
      {"join", {"", "a", ""}, "a"},
      {"join", {}, "."},
      {"resolve", {"books", "../notes.txt"}, "/work/here/notes.txt"},
      {"resolve", {"/tmp", "x"}, "/tmp/x"},
      {"resolve", {}, "/work/here"},
      {"dirname", {"/a/b"}, "/a"},
      {"dirname", {"/a/b/"}, "/a"},
      {"dirname", {"b"}, "."},
      {"dirname", {"/"}, "/"},
      {"dirname", {"/a"}, "/"},
      {"basename", {"/a/b.txt"}, "b.txt"},
      {"basename", {"/a/b.txt", ".txt"}, "b"},
      {"basename", {"/a/b/"}, "b"},
      {"basename", {".txt", ".txt"}, ".txt"},
      {"basename", {"/"}, ""},
      {"extname", {"/a/book.tar.gz"}, ".gz"},
      {"extname", {"/a/.profile"}, ""},
      {"extname", {"name."}, "."},
      {"extname", {"/a.b/name"}, ""},
      {"extname", {".."}, ""},
      {"is_absolute", {"/x"}, "true"},
      {"is_absolute", {"x/y"}, "false"},
      {"is_absolute", {""}, "false"},
      {"inside", {"/home/r/.local/share/app", "books/a.pdf"}, "/home/r/.local/share/app/books/a.pdf"},
      {"inside", {"/home/r/.local/share/app", ""}, "/home/r/.local/share/app"},
      {"inside", {"/base", "a/../../etc"}, "refused: The path climbs out of the base folder: a/../../etc"},
      {"inside",
       {"/base", "/etc/passwd"},
       "refused: The path must be relative to the base folder, not absolute: /etc/passwd"},
  };
  for (const TextCase &c : cases) {
    // Each part is quoted so that an empty one is still visible in the failure message.
    std::string given;
    for (const auto &part : c.given)
      given += "\"" + part + "\" ";
    EXPECT_EQ(run(c), c.expected) << c.operation << " " << given;
  }
}

TEST(BaseDirectories, NameTheUsersAndTheApplicationsFolders) {
  // Video and runtime are left unset on purpose; the table expects a refusal for each of them.
  tavro::UserFolders user;
  user.home = "/home/r";
  user.data = "/home/r/.local/share";
  user.config = "/home/r/.config";
  user.cache = "/home/r/.cache";
  user.temp = "/tmp";
  user.executable = "/opt/tavro";
  user.document = "/home/r/Documents";
  const auto app = tavro::AppPaths{"/home/r/.local/share/id", "/home/r/.config/id", "/home/r/.cache/id"};
  // Some answers are derived: "font" is the data folder plus "fonts", and "appLog" is the
  // application's data folder plus "logs".
  const std::pair<const char *, const char *> cases[] = {
      {"home", "/home/r"},
      {"data", "/home/r/.local/share"},
      {"config", "/home/r/.config"},
      {"font", "/home/r/.local/share/fonts"},
      {"document", "/home/r/Documents"},
      {"appData", "/home/r/.local/share/id"},
      {"appConfig", "/home/r/.config/id"},
      {"appCache", "/home/r/.cache/id"},
      {"appLog", "/home/r/.local/share/id/logs"},
      {"video", "refused: This desktop sets no video folder"},
      {"runtime", "refused: This desktop sets no runtime folder"},
  };
  for (const auto &[name, expected] : cases) {
    auto folder = tavro::base_directory(name, user, app);
    EXPECT_EQ(folder.ok() ? folder.value().string() : "refused: " + folder.error(), expected) << name;
  }
  // Names must match exactly: "document" is known, but "Documents" is not.
  auto unknown = tavro::base_directory("Documents", user, app);
  ASSERT_FALSE(unknown.ok());
  // Only the start of the message is compared, so the list of names may grow as long as "home"
  // stays first.
  EXPECT_TRUE(
      unknown.error().starts_with("There is no base folder named \"Documents\"; the base folders are home, "))
      << unknown.error();
}

} // namespace
