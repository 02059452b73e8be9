// Test-only switches that only the process's environment can turn on, never the page. Each is
// published to the page read-only, before any script of the page runs.
//   TAVRO_TEST_UNSANITIZED_SECTIONS=1  book sections are shown without the markup sanitiser, so a
//                                      test can prove that their content-security policy alone
//                                      keeps every script of a hostile book from running.
//   TAVRO_TEST_TIME_SCALE=0.1          the factor (above 0, at most 1) by which the interface's own
//                                      waits (the save prompt's countdown, debounces, start-up
//                                      delays) are multiplied, so a test need not sit through them.
#pragma once

#include <optional>
#include <string>

namespace tavro {

inline constexpr const char *test_time_scale_variable = "TAVRO_TEST_TIME_SCALE";

// The factor the setting's text names: a plain decimal number above 0 and at most 1. Anything else
// (empty, not a number, 0, negative, above 1, trailing text) gives nothing, and the program keeps
// its own timing.
std::optional<double> parse_test_time_scale(const std::string &text);

// The page script that defines the switches that are on, and the time scale (1 without the
// setting, so that the page can never define it itself).
std::string test_hooks_page_script();

} // namespace tavro
