// Bringing the page back when its web process dies (killed, out of memory, a crash in the engine):
// without this the window keeps its last frame and ignores every input.
#pragma once

namespace tavro {

class WebWindow;

void install_renderer_recovery(WebWindow &window);

} // namespace tavro
