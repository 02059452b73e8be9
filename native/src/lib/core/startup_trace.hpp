// Benchmark-only timestamps of the host's start-up. With TAVRO_STARTUP_TRACE naming a file, each
// call appends one line "<wall-clock milliseconds> <what>" to it (wall clock, so a benchmark can set
// them beside the page's own marks and its own clock); without it, nothing is done.
#pragma once

#include <string_view>

namespace tavro {

void trace_startup(std::string_view what);

} // namespace tavro
