// A stand-in for a desktop's notification area in the end-to-end tests: it owns the system-tray
// selection of the display's default screen, prints "ready" once it does, and holds it until it is
// ended. It embeds nothing; it is there so that the program sees a tray host.
#include <X11/Xlib.h>

#include <cstdio>
#include <string>

int main() {
  Display *display = XOpenDisplay(nullptr);
  if (!display)
    return 1;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  const Atom selection = XInternAtom(display, name.c_str(), False);
  XSetSelectionOwner(display, selection, window, CurrentTime);
  if (XGetSelectionOwner(display, selection) != window)
    return 2;
  std::puts("ready");
  std::fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
  }
}
