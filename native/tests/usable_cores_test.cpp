// The cores the process may use: read from its affinity, published to the page read-only.
#include "lib/core/usable_cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

namespace tavro {
namespace {

TEST(UsableCores, FollowsTheProcessAffinity) {
  cpu_set_t original;
  CPU_ZERO(&original);
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  EXPECT_EQ(usable_core_count(), static_cast<unsigned>(CPU_COUNT(&original)));

  // Pinned to one of its cores, the process counts one.
  int first = 0;
  while (!CPU_ISSET(first, &original))
    first += 1;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(usable_core_count(), 1u);
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

TEST(UsableCores, PublishedReadOnly) {
  EXPECT_EQ(usable_cores_page_script(3),
            "Object.defineProperty(window, '__TAVRO_USABLE_CORES__', { value: 3, writable: false, "
            "configurable: false, enumerable: false });");
  EXPECT_NE(usable_cores_page_script(0).find("value: 1,"), std::string::npos);
}

} // namespace
} // namespace tavro
