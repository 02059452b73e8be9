// Work handed to the GUI thread. Replies and events reach the web view only from there.
#pragma once

#include <functional>

namespace tavro {

// Runs `task` on the GUI thread's main loop; safe to call from any thread.
void post_to_gui(std::function<void()> task);

} // namespace tavro
