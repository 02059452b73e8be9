/*
 * Feeds command lines to tavro::capture_launch_file and reads back the one path it stored, so the
 * scan for an openable document and the hand-out of its path are checked together. A PendingOpen
 * carries the path between the two steps: capture or set fills it, and the first take empties it.
 * Paths passed to hand_over before that take queue up behind the launch file and come out through
 * take_handed. After the take, hand_over answers false and keeps nothing, so the order of these
 * calls decides who delivers a path.
 */
#include "lib/core/launch_file.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavro::PendingOpen;

// One command line and the path it should yield; std::nullopt means the scan found nothing to
// open.
struct LaunchCase {
  const char *label;
  std::vector<std::string> args; // as main receives them, the program's own path first
  std::optional<std::string> expected;
};

// Uses a fresh PendingOpen for each call, so a path left by one row cannot pass for the answer of
// the next. No starting folder is given here, which is why relative paths come back exactly as
// written.
std::optional<std::string> captured(const std::vector<std::string> &args) {
  PendingOpen pending;
  tavro::capture_launch_file(args, pending);
  return pending.take();
}

TEST(LaunchFile, ScansTheCommandLineForTheFirstOpenableDocument) {
  // The end of the name decides: "archive.tar.gz" is judged by gz and "thesis.pdf.bak" by bak, so
  // neither matches. The element at index 0 is skipped whatever it looks like, so
  // {"/opt/reader.pdf"} yields nothing.
  const LaunchCase cases[] = {
      {"capitals kept as passed", {"tavro", "Book.PDF"}, "Book.PDF"},
      {"first match wins", {"tavro", "notes.txt", "report.pdf"}, "notes.txt"},
      {"option-like argument does not match", {"tavro", "--fullscreen", "story.epub"}, "story.epub"},
      {"two extensions, the last not openable", {"tavro", "archive.tar.gz"}, std::nullopt},
      {"extension without a dot", {"tavro", "pdf"}, std::nullopt},
      {"a dot and the extension alone", {"tavro", ".pdf"}, ".pdf"},
      {"mixed case", {"tavro", "comic.CBZ"}, "comic.CBZ"},
      {"azw3", {"tavro", "novel.azw3"}, "novel.azw3"},
      {"htm", {"tavro", "page.htm"}, "page.htm"},
      {"backup file", {"tavro", "library.tavro"}, "library.tavro"},
      {"path that does not exist", {"tavro", "/no/such/folder/paper.docx"}, "/no/such/folder/paper.docx"},
      {"relative path unchanged", {"tavro", "../books/./a.md"}, "../books/./a.md"},
      {"extension followed by more", {"tavro", "thesis.pdf.bak", "x.epubx"}, std::nullopt},
      {"no arguments at all", {}, std::nullopt},
      {"program path alone, even when it looks like a document", {"/opt/reader.pdf"}, std::nullopt},
      {"argument that is not UTF-8 is passed over", {"tavro", "bad\xff.pdf", "good.fb2"}, "good.fb2"},
      {"non-ASCII name", {"tavro", "Überblick.EPUB"}, "Überblick.EPUB"},
  };
  for (const LaunchCase &c : cases)
    EXPECT_EQ(captured(c.args), c.expected) << c.label;
}

// Started from a shell (`tavro book.epub`, or the run script), a relative name means a file in the
// folder the program was started in; the page reads by absolute path only.
TEST(LaunchFile, ARelativeArgumentIsTakenFromTheStartingFolder) {
  struct Case {
    const char *label;
    std::vector<std::string> args;
    std::optional<std::string> expected;
  };
  // The folder and the argument are joined with a slash and nothing is folded: "../a.md" becomes
  // "/home/reader/Books/../a.md". An argument that starts at the root ignores the folder.
  const Case cases[] = {
      {"a bare file name", {"tavro", "book.epub"}, "/home/reader/Books/book.epub"},
      {"a path below", {"tavro", "new/Book.PDF"}, "/home/reader/Books/new/Book.PDF"},
      {"a path above, not folded", {"tavro", "../a.md"}, "/home/reader/Books/../a.md"},
      {"an absolute path unchanged", {"tavro", "/srv/x.txt"}, "/srv/x.txt"},
      {"only the first match", {"tavro", "--x", "one.fb2", "two.pdf"}, "/home/reader/Books/one.fb2"},
      {"nothing to open", {"tavro", "notes"}, std::nullopt},
  };
  for (const Case &c : cases) {
    PendingOpen pending;
    tavro::capture_launch_file(c.args, pending, "/home/reader/Books");
    EXPECT_EQ(pending.take(), c.expected) << c.label;
  }
}

TEST(LaunchFile, AcceptsEveryOpenWithExtensionInAnyCase) {
  // Written out here instead of read from open_with_extensions, so that a change to that table has
  // to be repeated in this test.
  const std::vector<std::string> extensions = {"pdf",  "epub", "txt", "md",   "doc", "docx", "mobi", "azw",
                                               "azw3", "fb2",  "cbz", "html", "htm", "tvb",  "tavro"};
  // The size check catches an extension added to the table but not here; the loop below catches
  // one that is listed here but no longer accepted.
  EXPECT_EQ(std::size(tavro::open_with_extensions), extensions.size());
  for (const std::string &extension : extensions) {
    std::string upper = extension;
    // std::toupper is undefined for negative values other than EOF, hence the step through
    // unsigned char.
    for (char &c : upper)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(tavro::names_openable_document("book." + extension)) << extension;
    EXPECT_TRUE(tavro::names_openable_document("book." + upper)) << upper;
    // Without the dot the letters are just part of the name: "bookpdf" must not count as a PDF.
    EXPECT_FALSE(tavro::names_openable_document("book" + extension)) << extension;
  }
}

TEST(PendingOpen, HandsThePathOutOnce) {
  PendingOpen pending;
  EXPECT_EQ(pending.take(), std::nullopt);
  tavro::capture_launch_file({"tavro", "a.pdf"}, pending);
  EXPECT_EQ(pending.take(), "a.pdf");
  // The first take emptied the holder, so asking again gives the same answer as asking before
  // anything was stored.
  EXPECT_EQ(pending.take(), std::nullopt);
}

TEST(PendingOpen, SetReplacesAnEarlierPath) {
  PendingOpen pending;
  pending.set("first.pdf");
  pending.set("second.pdf");
  EXPECT_EQ(pending.take(), "second.pdf");
}

// Eight threads race for one path. If take read and cleared the path in two separate steps, two of
// them could both see it and the count would pass 1.
TEST(PendingOpen, ConcurrentTakesDeliverThePathToExactlyOneCaller) {
  PendingOpen pending;
  pending.set("book.epub");
  std::atomic<int> delivered{0};
  std::vector<std::thread> takers;
  for (int i = 0; i < 8; ++i)
    takers.emplace_back([&] {
      if (pending.take())
        ++delivered;
    });
  // The threads use pending and delivered by reference, so they must all be joined before the
  // count is read and before those locals go away.
  for (auto &taker : takers)
    taker.join();
  EXPECT_EQ(delivered.load(), 1);
}

} // namespace

namespace {

// Files handed over by later starts before the page has asked wait behind the launch file, in the
// order they came; afterwards they are the caller's to send.
TEST(LaunchFile, FilesHandedOverBeforeTheTakeWaitBehindTheLaunchFile) {
  PendingOpen pending;
  EXPECT_TRUE(pending.hand_over("/books/b.epub")); // before the set-up step, even
  pending.set("/books/a.pdf");
  EXPECT_TRUE(pending.hand_over("/books/c.txt"));
  EXPECT_EQ(pending.take(), std::optional<std::string>("/books/a.pdf"));
  // b.epub was handed over before set was called, yet it still follows a.pdf: set fills the launch
  // place and leaves the queue alone.
  EXPECT_EQ(pending.take_handed(), (std::vector<std::string>{"/books/b.epub", "/books/c.txt"}));
  EXPECT_TRUE(pending.take_handed().empty());
  // The take above ended the waiting phase, so false tells the caller to send this path itself.
  // The empty take that follows shows that it was not stored as well.
  EXPECT_FALSE(pending.hand_over("/books/d.md"));
  EXPECT_EQ(pending.take(), std::nullopt);

  // Without a launch file the first file handed over is taken in its place.
  PendingOpen without;
  EXPECT_TRUE(without.hand_over("/books/b.epub"));
  EXPECT_TRUE(without.hand_over("/books/c.txt"));
  // The first queued file moves up into the answer of take, so take_handed returns c.txt alone and
  // b.epub is not delivered twice.
  EXPECT_EQ(without.take(), std::optional<std::string>("/books/b.epub"));
  EXPECT_EQ(without.take_handed(), std::vector<std::string>{"/books/c.txt"});
}

} // namespace
