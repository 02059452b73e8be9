/*
 * Builds a glob from each extension with case_insensitive_glob and runs it through fnmatch, so the
 * pattern is judged by what it matches as well as by its exact text.
 */
#include "lib/core/file_filters.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

namespace {

TEST(FileFilters, ExtensionsMatchInAnyCase) {
  struct Case {
    const char *extension, *name;
    bool matches;
  };
  // The glob has to cover the whole name: book.pdfx and archive.epub.zip fail because something
  // follows the extension.
  const Case cases[] = {
      {"pdf", "book.pdf", true},    {"pdf", "BOOK.PDF", true}, {"pdf", "Book.Pdf", true},
      {"pdf", "book.pdfx", false},  {"pdf", "bookpdf", false}, {"azw3", "novel.AZW3", true},
      {"tar.gz", "a.TAR.GZ", true}, {"*", "anything", true},   {"epub", "archive.epub.zip", false},
  };
  for (const Case &c : cases) {
    const std::string glob = tavro::case_insensitive_glob(c.extension);
    EXPECT_EQ(fnmatch(glob.c_str(), c.name, 0) == 0, c.matches)
        << c.extension << " " << c.name << " " << glob;
  }
  EXPECT_EQ(tavro::case_insensitive_glob("pdf"), "*.[pP][dD][fF]");
}

} // namespace
