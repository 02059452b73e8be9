/*
 * Checks the text made from a caught exception: its own message, fixed words for bad_alloc, and
 * "unknown error" for other thrown types.
 */
#include "lib/core/exception_text.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace {

TEST(ExceptionText, NamesWhatWasThrown) {
  const auto text_of = [](auto thrown) { return tavro::exception_text(std::make_exception_ptr(thrown)); };
  EXPECT_EQ(text_of(std::runtime_error("disk full")), "disk full");
  EXPECT_EQ(text_of(std::bad_alloc()), "out of memory");
  EXPECT_EQ(text_of(42), "unknown error");
}

} // namespace
