// Printing: the print copy's name, the private print folder, and both commands handing their copy to a
// stand-in desktop opener.
#include "commands/print_files.hpp"
#include "commands/print_folder.hpp"
#include "commands/print_title.hpp"

#include <cstdlib>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

namespace fs = std::filesystem;

// Each character that is not a letter, number, space, "-" or "_" becomes one "_", however many
// bytes it has. Spaces at the ends are dropped, an empty result becomes "book", and ".pdf" is
// added last. Dots are replaced as well, so "x.pdf" becomes "x_pdf" and then "x_pdf.pdf", and ".."
// cannot survive as a folder name.
TEST(PrintCopyFileName, CleansTheTitle) {
  // Some literals are split after a hex escape because a following "c" or "d" would be read as
  // another hex digit. The title with a zero byte is built with its length, 8, as it would
  // otherwise end at "nul".
  const std::pair<std::string, std::string> cases[] = {
      {"War & Peace: A Novel", "War _ Peace_ A Novel.pdf"},
      {"a/b.c", "a_b_c.pdf"},
      {" \xC3\x9Cn\xC3\xAF"
       "c\xC3\xB6"
       "d\xC3\xA9 \xE6\x9B\xB8\xE5\x90\x8D ",
       "\xC3\x9Cn\xC3\xAF"
       "c\xC3\xB6"
       "d\xC3\xA9 \xE6\x9B\xB8\xE5\x90\x8D.pdf"},
      {"\xF0\x9F\x93\x9A Reading", "_ Reading.pdf"}, // one "_" for the emoji
      {"   ", "book.pdf"},
      {"", "book.pdf"},
      {"..", "__.pdf"},
      {"x.pdf", "x_pdf.pdf"}, // never a second extension
      {"tab\there\nand line", "tab_here_and line.pdf"},
      {"\tedge\n", "_edge_.pdf"}, // only spaces are trimmed
      {"a\\b:c\"d'e", "a_b_c_d_e.pdf"},
      {"keep-these_ too", "keep-these_ too.pdf"},
      {"!!!", "___.pdf"},                                                     // runs are not merged
      {"Vol. \xE2\x85\xAB \xC2\xBD 42", "Vol_ \xE2\x85\xAB \xC2\xBD 42.pdf"}, // Nl and No are numbers
      {"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80",
       "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82\xE0\xA4\xA6\xE0\xA5\x80.pdf"}, // Devanagari vowel signs are
                                                                            // alphabetic
      {"e\xCC\x81", "e_.pdf"},                                              // a combining accent is not
      {"\xE2\x92\xB6", "\xE2\x92\xB6.pdf"},                                 // a circled letter is alphabetic
      {std::string("nul\0byte", 8), "nul_byte.pdf"},
      {"bad\xFFutf", "bad_utf.pdf"},
      {"\xE3\x80\x80wide space\xE3\x80\x80", "_wide space_.pdf"},
  };
  for (const auto &[title, file_name] : cases)
    EXPECT_EQ(print_copy_file_name(title), file_name) << title;
}

TEST(IsUnicodeLetterOrNumber, FollowsTheAlphabeticPropertyAndNumbers) {
  // U+0345 is a combining mark like U+0301 in the list below, yet it has the Alphabetic property,
  // and U+24B6 is a symbol that has it too. A test on the general category alone would get both
  // wrong.
  for (const char32_t yes :
       {U'a', U'Z', U'7', U'\u00E9', U'\u4E66', U'\u0345', U'\u093F', U'\u2160', U'\u00BD', U'\u24B6'})
    EXPECT_TRUE(is_unicode_letter_or_number(yes)) << static_cast<unsigned>(yes);
  for (const char32_t no : {U' ', U'.', U'/', U'\u0301', U'\u2013', U'\U0001F4DA', U'\u3000', U'\0'})
    EXPECT_FALSE(is_unicode_letter_or_number(no)) << static_cast<unsigned>(no);
}

// Keeps the whole test below one private root: TMPDIR and the application's paths point into it,
// and the desktop opener is replaced by one that records URIs. Nothing is shown on the desktop,
// and TearDown can remove everything at once.
class PrintTest : public ::testing::Test {
protected:
  void SetUp() override {
    // temp_directory_path reads TMPDIR, so this has to come before the variable is redirected
    // below. mkdtemp then overwrites the X's in place, which is why the string's own buffer is
    // passed.
    std::string pattern = (fs::temp_directory_path() / "tavro-print-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    if (const char *tmpdir = std::getenv("TMPDIR"))
      saved_tmpdir_ = tmpdir;
    // Only named, not created: the code under test has to make the temporary folder itself.
    temp_dir_ = root_ / "tmp";
    setenv("TMPDIR", temp_dir_.c_str(), 1);

    host_.paths = AppPaths::under(root_ / "app");
    // Captures the fixture, so the recorded URIs outlive the call and can be checked by the test.
    host_.open_uri = [this](const std::string &uri) -> Result<void> {
      opened_.push_back(uri);
      return {};
    };
  }
  void TearDown() override {
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    // With an error code the removal does not throw, so a cleanup problem cannot fail a test.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path print_folder() const { return temp_dir_ / "Tavro"; }

  // The path behind the one URI the opener received.
  fs::path opened_path() const {
    // An expectation does not stop the function, hence the separate check before back() is used.
    EXPECT_EQ(opened_.size(), 1u);
    if (opened_.empty())
      return {};
    // Turns the URI's percent escapes back into plain characters, for example "%20" into a space,
    // and gives null for anything that is not a file URI. g_autofree releases the text on return.
    g_autofree char *path = g_filename_from_uri(opened_.back().c_str(), nullptr, nullptr);
    return path ? fs::path(path) : fs::path();
  }

  static Bytes read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Opening this way empties an existing file first, so no old bytes remain behind shorter
  // content.
  static void write_file(const fs::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes sample_pdf(char variant = 'a') {
    using namespace std::string_literals;
    // The s suffix keeps the zero byte and what follows; a plain literal would be cut off there.
    // The variant makes samples that can be told apart.
    const std::string text = "%PDF-1.4\n"s + variant + "\n\x00\xFF\x80%%EOF"s; // bytes of every kind
    return Bytes(text.begin(), text.end());
  }

  fs::path root_, temp_dir_;
  std::optional<std::string> saved_tmpdir_;
  CommandHost host_;
  std::vector<std::string> opened_;
};

TEST_F(PrintTest, PrintOpenWritesThePrivateCopyAndOpensIt) {
  ASSERT_TRUE(print_open(host_, "War & Peace: A Novel", sample_pdf()).ok());
  const fs::path copy = print_folder() / "War _ Peace_ A Novel.pdf";
  EXPECT_EQ(opened_path(), copy);
  EXPECT_TRUE(opened_[0].starts_with("file:///"));
  EXPECT_EQ(read_file(copy), sample_pdf());

  // lstat looks at the entry itself, so a symbolic link in place of the folder would not pass as a
  // directory.
  struct stat status {};
  ASSERT_EQ(::lstat(print_folder().c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  // Only the owner may list, enter or change the folder.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(PrintTest, SameTitleOverwritesOtherTitlesAddFiles) {
  ASSERT_TRUE(print_open(host_, "One", sample_pdf('a')).ok());
  ASSERT_TRUE(print_open(host_, "One", Bytes{'x'}).ok());
  ASSERT_TRUE(print_open(host_, "Two", sample_pdf('b')).ok());
  EXPECT_EQ(read_file(print_folder() / "One.pdf"), Bytes{'x'}); // shorter content leaves nothing behind
  EXPECT_EQ(read_file(print_folder() / "Two.pdf"), sample_pdf('b'));
  // Three prints but two files, because the second "One" replaced the first.
  EXPECT_EQ(std::distance(fs::directory_iterator(print_folder()), fs::directory_iterator()), 2);
  EXPECT_EQ(opened_.size(), 3u);
}

TEST_F(PrintTest, PrintOpenStoredCopiesTheBookFile) {
  fs::create_directories(host_.paths.books_dir());
  // The id names the file in the books folder, while the title alone decides the name of the copy.
  const fs::path book = host_.paths.books_dir() / "my_book_1234";
  write_file(book, sample_pdf('s'));

  ASSERT_TRUE(print_open_stored(host_, "my_book_1234", "Stored").ok());
  EXPECT_EQ(opened_path(), print_folder() / "Stored.pdf");
  EXPECT_EQ(read_file(print_folder() / "Stored.pdf"), sample_pdf('s'));
  EXPECT_EQ(read_file(book), sample_pdf('s')) << "the stored book is never changed";
}

TEST_F(PrintTest, PrintOpenStoredRefusesIdsThatAreNotPlainNames) {
  fs::create_directories(host_.paths.books_dir());
  write_file(host_.paths.data_dir / "outside", sample_pdf());
  // The last id is given its length, 3, so its zero byte is kept; as a C string the name would end
  // at "x".
  for (const std::string &id :
       {std::string(""), std::string("."), std::string(".."), std::string("../outside"), std::string("a/b"),
        std::string("/etc/passwd"), std::string("x\0y", 3)}) {
    Result<void> result = print_open_stored(host_, id, "T");
    ASSERT_FALSE(result.ok()) << id;
    EXPECT_EQ(result.error(), "Not a valid book id");
  }
  // The id is checked before anything else happens: the opener is not called and the print folder
  // is not even created.
  EXPECT_TRUE(opened_.empty());
  EXPECT_FALSE(fs::exists(print_folder()));
}

TEST_F(PrintTest, PrintOpenStoredReportsAMissingBook) {
  // No books folder was made in this test, so the failure is the system's own error, passed on
  // with its number.
  Result<void> result = print_open_stored(host_, "never_saved", "T");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PrintTest, CreatesMissingParentsOfTheTemporaryDirectory) {
  // None of these folders exists yet, not even temp_dir_, so the whole chain has to be created.
  const fs::path deeper = temp_dir_ / "a" / "b";
  setenv("TMPDIR", deeper.c_str(), 1);
  ASSERT_TRUE(print_open(host_, "T", sample_pdf()).ok());
  EXPECT_EQ(read_file(deeper / "Tavro" / "T.pdf"), sample_pdf());
}

TEST_F(PrintTest, RefusesAPrintFolderThatIsNotOurOwnFolder) {
  fs::create_directories(temp_dir_);
  const fs::path elsewhere = root_ / "elsewhere";
  fs::create_directories(elsewhere);

  // The link leads to a real folder of the same user, so the link itself is the only reason to
  // refuse.
  fs::create_directory_symlink(elsewhere, print_folder());
  Result<void> through_link = print_open(host_, "T", sample_pdf());
  ASSERT_FALSE(through_link.ok());
  EXPECT_NE(through_link.error().find("symbolic link"), std::string::npos) << through_link.error();
  EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing is written through the link";

  // Removes the link and not the folder behind it, which frees the name for an ordinary file.
  fs::remove(print_folder());
  write_file(print_folder(), Bytes{'f'});
  Result<void> on_a_file = print_open(host_, "T", sample_pdf());
  ASSERT_FALSE(on_a_file.ok());
  EXPECT_NE(on_a_file.error().find("not a folder"), std::string::npos) << on_a_file.error();
  EXPECT_TRUE(opened_.empty());
}

TEST_F(PrintTest, RefusesAnotherUsersFolder) {
  fs::create_directories(print_folder());
  // Changing the owner normally needs root, so an ordinary run is skipped here; TearDown still
  // cleans up.
  if (::chown(print_folder().c_str(), 65534, 65534) != 0)
    GTEST_SKIP() << "handing a folder to another user needs root";
  Result<void> result = print_open(host_, "T", sample_pdf());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("another user"), std::string::npos) << result.error();
  EXPECT_FALSE(fs::exists(print_folder() / "T.pdf"));
}

TEST_F(PrintTest, ClosesAnOwnFolderThatOthersCouldRead) {
  fs::create_directories(print_folder());
  // A folder of the user's own that is too open is tightened to 0700 and then used, unlike the
  // link, the file and the foreign folder, which are refused.
  fs::permissions(print_folder(), fs::perms(0755));
  ASSERT_TRUE(print_open(host_, "T", sample_pdf()).ok());
  EXPECT_EQ(fs::status(print_folder()).permissions() & fs::perms::all, fs::perms(0700));
}

TEST_F(PrintTest, DoesNotFollowALinkAtTheCopysName) {
  fs::create_directories(print_folder());
  const fs::path target = root_ / "target";
  write_file(target, Bytes{'k'});
  // The folder itself is in order here; only the name of the copy is already taken, by a link to a
  // file outside.
  fs::create_symlink(target, print_folder() / "T.pdf");
  Result<void> result = print_open(host_, "T", sample_pdf());
  ASSERT_FALSE(result.ok());
  // This is the system's answer when a file is opened without following links and its name is one.
  // The single byte in the target must be untouched.
  EXPECT_EQ(result.error(), "Too many levels of symbolic links (os error 40)");
  EXPECT_EQ(read_file(target), Bytes{'k'});
}

TEST_F(PrintTest, ReportsATitleTooLongForAFileName) {
  // With ".pdf" the name is 304 bytes, beyond the 255 that common Linux file systems allow. It is
  // not shortened; the system's error is passed on.
  Result<void> result = print_open(host_, std::string(300, 'x'), sample_pdf());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "File name too long (os error 36)");
}

TEST_F(PrintTest, PassesTheOpenersFailureOn) {
  // Replaces the recording opener from SetUp. The copy is written before the opener runs, so a
  // failure here leaves a complete file behind.
  host_.open_uri = [](const std::string &) -> Result<void> {
    return fail("No such file or directory (os error 2)");
  };
  Result<void> result = print_open(host_, "T", sample_pdf());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(read_file(print_folder() / "T.pdf"), sample_pdf()) << "the copy stays";
}

} // namespace
} // namespace tavro
