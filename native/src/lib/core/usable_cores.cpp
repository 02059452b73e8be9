/*
 * Counts the cores the scheduler allows, falling back to the machine's count, and builds the
 * script that publishes a count.
 */
#include "usable_cores.hpp"

#include <sched.h>
#include <thread>

namespace tavro {

unsigned usable_core_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0)
      return static_cast<unsigned>(count);
  }
  // The standard lets this return 0 when the number is unknown, hence the floor of 1.
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

std::string usable_cores_page_script(unsigned count) {
  return "Object.defineProperty(window, '__TAVRO_USABLE_CORES__', { value: " +
         std::to_string(count > 0 ? count : 1) +
         ", writable: false, configurable: false, enumerable: false });";
}

} // namespace tavro
