#pragma once
// Whoever shows the reader link's status texts (panel 0 of the main window's status bar).
#include <string_view>

namespace tarvik {

class StatusReceiver {
 public:
  virtual ~StatusReceiver() = default;
  // Sets panel 0 to `text` and repaints at once, so the text shows while a search
  // keeps the thread busy.
  virtual void ShowReaderStatus(std::string_view text) = 0;
};

}  // namespace tarvik
