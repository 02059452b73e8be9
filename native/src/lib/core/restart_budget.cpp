/*
 * With three crashes allowed, the third inside the window is the first refused.
 */
#include "restart_budget.hpp"

namespace tavro {

bool RestartBudget::record_crash(Clock::time_point now) {
  while (!crashes_.empty() && now - crashes_.front() >= window_)
    crashes_.pop_front();
  crashes_.push_back(now);
  return crashes_.size() < crashes_allowed_;
}

} // namespace tavro
