#pragma once
// `tarvik create --list FILE [--resume]`: the series that follows a planned list, and the
// pieces it shares with the --count series.
#include <optional>
#include <string>
#include <vector>

#include "workcard/CardSeries.h"
#include "workcard/PlannedList.h"

namespace tarvik::cli {

// Ctrl-C asks the series to stop while one runs; the usual meaning comes back afterwards.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;
  static bool Interrupted();

 private:
  void (*previous_)(int);
};

const char* ChoiceName(SeriesChoice choice);
SeriesChoice AskOnTerminal();

struct ListRun {
  std::string Path;
  bool Resume = false;
  std::optional<SeriesChoice> OnError;  // none: ask on a terminal, stop otherwise
  bool Json = false;
  PlannedList List;
  std::vector<std::string> Lines;  // for --json
  bool Complete = false;
  int Done = 0, Skipped = 0, Left = 0;

  void Say(const std::string& line);
  void Run(TMainWindow& window);
};

}  // namespace tarvik::cli
