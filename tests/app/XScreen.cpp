/*
 * Reads a rectangle of the root window, the windows over it included, and counts where two such
 * readings disagree.
 */
#include "XScreen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace tarvik::test {

std::vector<uint32_t> ScreenPixels(const std::string& display, const ScreenArea& area) {
  std::vector<uint32_t> pixels;
  ::Display* x = XOpenDisplay(display.c_str());
  if (x == nullptr) return pixels;
  // The rectangle must lie within the screen, or the server answers BadMatch and Xlib's default
  // handler ends the program.
  XImage* image = XGetImage(x, DefaultRootWindow(x), area.X, area.Y, static_cast<unsigned>(area.W),
                            static_cast<unsigned>(area.H), AllPlanes, ZPixmap);
  if (image != nullptr) {
    pixels.reserve(static_cast<size_t>(area.W) * static_cast<size_t>(area.H));
    for (int row = 0; row < area.H; ++row)
      for (int col = 0; col < area.W; ++col)
        pixels.push_back(static_cast<uint32_t>(XGetPixel(image, col, row)));
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return pixels;
}

size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  // Empty against 100 pixels gives 100, so one failed capture does not look like a match.
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
  return n;
}

}  // namespace tarvik::test
