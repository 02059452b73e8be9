// How often a crashed page may be brought back: a page that keeps dying must not be reloaded
// forever. Counts the crashes of the last window of time.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace tavro {

class RestartBudget {
public:
  using Clock = std::chrono::steady_clock;

  RestartBudget(std::size_t crashes_allowed, Clock::duration window)
      : crashes_allowed_(crashes_allowed), window_(window) {}

  // Records a crash at `now`; true while fewer than `crashes_allowed` crashes (this one included)
  // fell within the window, so the page may be reloaded once more.
  bool record_crash(Clock::time_point now);

private:
  std::size_t crashes_allowed_;
  Clock::duration window_;
  std::deque<Clock::time_point> crashes_;
};

} // namespace tavro
