// The names of the events that travel between the host and the page.
#pragma once

#include "result.hpp"

#include <string_view>

namespace tavro {

// Letters, digits and "-", "/", ":", "_", as the host's own events are named ("tavro://drag-drop").
Result<void> check_event_name(std::string_view name);

// The page may listen to any event, but it may not send one of the host's own (a drop, a file handed
// over by a second start, the sign-in code): those tell of things only the host sees happen.
Result<void> check_page_may_emit(std::string_view name);

} // namespace tavro
