/*
 * Looks in a folder for render nodes and, finding none, sets an environment variable asking WebKit
 * to paint on the CPU.
 */
#include "painting_mode.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

namespace tavro {

namespace {
constexpr const char *cpu_painting_variable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

bool has_gpu_render_node(const std::filesystem::path &dri_dir) {
  std::error_code error;
  // A folder that cannot be opened makes no entries, so it counts as having no GPU.
  for (std::filesystem::directory_iterator entry(dri_dir, error), end; !error && entry != end;
       entry.increment(error))
    if (entry->path().filename().string().starts_with("renderD"))
      return true;
  return false;
}

void prefer_cpu_painting_without_gpu(const std::filesystem::path &dri_dir) {
  if (std::getenv(cpu_painting_variable) || has_gpu_render_node(dri_dir))
    return;
  setenv(cpu_painting_variable, "1", 0);
}

} // namespace tavro
