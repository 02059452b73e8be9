// Test-only switches that only the process's environment can turn on, never the page. Each is
// published to the page read-only, before any script of the page runs.
//   TAVRO_TEST_UNSANITIZED_SECTIONS=1  book sections are shown without the markup sanitiser, so a
//                                      test can prove that their content-security policy alone
//                                      keeps every script of a hostile book from running.
#pragma once

#include <string>

namespace tavro {

// The page script that defines the switches that are on; empty when none is.
std::string test_hooks_page_script();

} // namespace tavro
