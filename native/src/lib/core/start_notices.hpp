// What the host found wrong at start (a damaged file it kept aside), told to the user once: the page
// takes the texts when it is ready to show them.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavro {

class StartNotices {
public:
  // Safe from any thread.
  void add(std::string text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
  }
  // Every text added so far, once; later calls answer only what was added since.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(texts_, {});
  }

private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

} // namespace tavro
