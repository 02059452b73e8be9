/*
 * Appends one timestamped line per call to a file chosen by the environment, opening and closing
 * it each time so that every line is written out at once.
 */
#include "startup_trace.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tavro {

void trace_startup(std::string_view what) {
  // Read on the first call only; later changes to the variable have no effect.
  static const char *path = std::getenv("TAVRO_STARTUP_TRACE");
  if (!path || !*path)
    return;
  using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;
  File file(std::fopen(path, "a"), &std::fclose);
  if (!file)
    return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const double ms = std::chrono::duration<double, std::milli>(now).count();
  std::fprintf(file.get(), "%.1f %.*s\n", ms, static_cast<int>(what.size()), what.data());
}

} // namespace tavro
