// One running program per profile: two programs on one profile would each keep their own copy of the
// page's records and the last to write would lose the other's. The first start holds a lock in the
// profile's data folder for its whole run and listens beside it; a later start hands its launch file
// (or nothing) to the running one and ends.
#pragma once

#include "result.hpp"
#include "unique_fd.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace tavro {

class InstanceLock {
public:
  // Takes the profile's lock and starts accepting hand-overs (they wait until `serve` is called);
  // none when another program holds the lock. A folder that cannot be made or locked gives a lock
  // that guards nothing rather than keeping the program from starting.
  static std::optional<InstanceLock> take(const std::filesystem::path &data_dir);

  // Calls `receive` on the GLib main context for every hand-over: the path a later start was given
  // (absolute), or empty when it was given none, once per start even when it tried more than once.
  // Only programs of the same user are heard. The hand-overs are read and answered on a thread of
  // their own, so a busy main context delays their delivery, never their answer.
  void serve(std::function<void(std::string)> receive);
  // Stops hearing hand-overs (the window has closed) while the lock is still held: a later start
  // then waits for the lock instead of handing its file to a program that is ending.
  void stop_serving();

  InstanceLock(InstanceLock &&other) noexcept;
  InstanceLock &operator=(InstanceLock &&) = delete;
  InstanceLock(const InstanceLock &) = delete;
  ~InstanceLock();

private:
  InstanceLock() = default;
  struct Listener;

  UniqueFd lock_;
  UniqueFd socket_;
  std::filesystem::path socket_path_;
  std::unique_ptr<Listener> listener_;
};

// Hands `path` (empty for none) to the program that holds the profile's lock. Fails when no program
// listens there or none answers within `answer_wait`. `token` names this start (no newline in it):
// a retry with the same token is answered but not delivered again.
Result<void> hand_to_running_instance(const std::filesystem::path &data_dir, const std::string &path,
                                      std::chrono::milliseconds answer_wait = std::chrono::seconds(2),
                                      const std::string &token = "");

// The start-up's choice: the profile's lock for this program, or, while another program holds it,
// `path` handed to that one (no lock in the answer). A program that holds the lock but does not take
// the hand-over is ending: its lock is waited for, up to `patience`, after which the start fails.
Result<std::optional<InstanceLock>> take_lock_or_hand_over(const std::filesystem::path &data_dir,
                                                           const std::string &path,
                                                           std::chrono::milliseconds patience);

} // namespace tavro
