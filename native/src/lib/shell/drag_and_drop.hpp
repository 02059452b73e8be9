#pragma once

namespace tavro {

class WebWindow;

// The event through which file drags on the window reach the page: {type, paths}, type one of
// "enter", "over", "leave", "drop".
inline constexpr const char *drag_drop_event = "tavro://drag-drop";

// Takes over the drags that carry files from outside the program: the page gets the dropped paths as
// events, and WebKit's own handling (which would navigate the window to the dropped file) never runs
// for them. Every other drag, one that starts inside the page above all, is left to WebKit.
void install_drag_and_drop(WebWindow &window);

} // namespace tavro
