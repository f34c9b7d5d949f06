/*
 * Sends one WM_DELETE_WINDOW client message straight to the window, over a connection opened and
 * closed for that call.
 */
#include "XCloseRequest.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace tarvik::test {

bool RequestClose(const std::string& display, const std::string& windowId) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return false;
  const auto window = static_cast<::Window>(std::strtoul(windowId.c_str(), nullptr, 10));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // True means only that Xlib could encode the event for sending, not that the window received it
  // or closed.
  const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
  XSync(x, False);
  XCloseDisplay(x);
  return sent;
}

}  // namespace tarvik::test
