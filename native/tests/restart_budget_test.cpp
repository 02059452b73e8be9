/*
 * Replays lists of crash times against a budget of three crashes in one minute and checks, after
 * each crash, whether a reload is still granted.
 */
#include "lib/core/restart_budget.hpp"

#include <gtest/gtest.h>

namespace {

using tavro::RestartBudget;
using namespace std::chrono_literals;

TEST(RestartBudget, GivesUpOnTheThirdCrashWithinAMinute) {
  struct Case {
    const char *what;
    std::vector<RestartBudget::Clock::duration> crashes; // since the start
    std::vector<bool> reloads;
  };
  // Crashes at 0, 40 and 61 s get a third reload because the first is over a minute old by then;
  // at 0, 10 and 20 s all three count.
  const std::vector<Case> cases = {
      {"one crash", {0s}, {true}},
      {"two within a minute", {0s, 10s}, {true, true}},
      {"three within a minute", {0s, 10s, 20s}, {true, true, false}},
      {"three spread over more than a minute", {0s, 40s, 61s}, {true, true, true}},
      {"a fourth soon after giving up", {0s, 1s, 2s, 3s}, {true, true, false, false}},
      {"quiet for a minute after giving up", {0s, 1s, 2s, 120s}, {true, true, false, true}},
  };
  for (const Case &c : cases) {
    RestartBudget budget(3, 1min);
    const auto start = RestartBudget::Clock::time_point{} + 1h;
    for (std::size_t i = 0; i < c.crashes.size(); ++i)
      EXPECT_EQ(budget.record_crash(start + c.crashes[i]), c.reloads[i]) << c.what << ", crash " << i + 1;
  }
}

} // namespace
