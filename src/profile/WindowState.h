#pragma once
// What the window remembers between runs for the user who ran it: the profile it was on and
// the COM port the reader last answered on. Its own file, `window.state` in the user's
// settings folder, not the administrator's settings: `profile.last = NAME`, `port.last = N`.
#include <string>
#include <vector>

namespace tarvik::profile {

struct WindowState {
  std::string Profile;  // empty: no profile
  int Port = 0;         // 0: none answered yet
  bool operator==(const WindowState&) const = default;
};

// <user settings folder>/window.state; empty when there is no user folder.
std::string WindowStatePath();

// A missing file is the empty state. A value that is not acceptable is left out with a
// problem naming the file and the line; the rest counts.
WindowState LoadWindowState(const std::string& path, std::vector<std::string>& problems);
// Rewrites the file whole (it is the program's own), atomically.
bool SaveWindowState(const std::string& path, const WindowState& state, std::string& error);

}  // namespace tarvik::profile
