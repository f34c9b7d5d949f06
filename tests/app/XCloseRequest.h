#pragma once
// Asks a window to close as a window manager's close button does (WM_DELETE_WINDOW): the
// program quits the way it does for an operator. The test's X server has no window manager.
#include <string>

namespace tarvik::test {

// `windowId`: as xdotool prints it (decimal). False when the display cannot be opened.
bool RequestClose(const std::string& display, const std::string& windowId);

}  // namespace tarvik::test
