#pragma once

#include <functional>

namespace tavro {

// Runs `body` on a thread with an 8 MiB stack and waits for it. Ends the process with status 101 when
// the thread cannot be created or the body fails.
void run_on_startup_thread(const std::function<void()> &body);

} // namespace tavro
