// The cores this process may run on. The page's own count (navigator.hardwareConcurrency) is the
// machine's, whatever the process is pinned to; the host reads its affinity and publishes the count
// to the page read-only, before any script of the page runs, so work shared among workers is sized
// for the cores there are.
#pragma once

#include <string>

namespace tavro {

// The number of cores in this process's affinity, or the machine's online count where the affinity
// cannot be read; at least 1.
unsigned usable_core_count();

// The page script that defines window.__TAVRO_USABLE_CORES__ as `count`.
std::string usable_cores_page_script(unsigned count);

} // namespace tavro
