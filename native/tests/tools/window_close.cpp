// The close button of a window manager, for the end-to-end tests (whose display has no window
// manager): asks the window with the given X id to close, by the same WM_DELETE_WINDOW message a
// window manager sends when the user clicks its ✕ or presses Alt+F4.
//   tavro_test_window_close WINDOW_ID
#include <X11/Xlib.h>

#include <cstdlib>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  const Window window = std::strtoul(argv[1], nullptr, 0);
  Display *display = XOpenDisplay(nullptr);
  if (!display || window == 0)
    return 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return sent ? 0 : 1;
}
