// How the web view paints. WebKit paints through the GPU by default; on a machine with no GPU
// render node that GPU is Mesa's software GL driver: painting through it, the web process held
// some 200 MiB more after twenty books opened than painting on the CPU, and it now and then crashed
// on its painting threads. WebKit's own CPU painting draws the same pages without that driver.
#pragma once

#include <filesystem>

namespace tavro {

/** True when `dri_dir` holds a GPU render node (renderD…). */
bool has_gpu_render_node(const std::filesystem::path &dri_dir = "/dev/dri");

/**
 * Asks WebKit for CPU painting when no GPU render node is there, unless the environment already
 * says how to paint. Called before any thread starts: it sets an environment variable that the web
 * process inherits.
 */
void prefer_cpu_painting_without_gpu(const std::filesystem::path &dri_dir = "/dev/dri");

} // namespace tavro
