// Owner of a POSIX file descriptor: closes it once, when the owner goes.
#pragma once

#include <unistd.h>
#include <utility>

namespace tavro {

// Holds one descriptor, with -1 for none, and closes it on destruction or replacement. Moving goes
// through release(), which leaves the source empty, so two owners never close the same number.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int descriptor) : descriptor_(descriptor) {}
  UniqueFd(UniqueFd &&other) noexcept : descriptor_(other.release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other)
      reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }
  explicit operator bool() const { return valid(); }

  int release() { return std::exchange(descriptor_, -1); }
  // The old descriptor is closed first, so the one passed in must not be the one already held.
  void reset(int descriptor = -1) {
    if (descriptor_ >= 0)
      ::close(descriptor_);
    descriptor_ = descriptor;
  }

private:
  int descriptor_ = -1;
};

} // namespace tavro
