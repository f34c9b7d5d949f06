#pragma once
// `tarvik create --list FILE [--resume]`: the series that follows a planned list, and the
// pieces it shares with the --count series.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/Jobs.h"
#include "config/MainWindow.h"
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

// What a series prints: a line at a time, or gathered for --json.
struct SeriesOutput {
  bool Json = false;
  std::vector<std::string> Lines;       // for --json
  std::optional<SeriesChoice> OnError;  // none: ask on a terminal, stop otherwise
  void Say(const std::string& line);

  // Runs `series` (a CardSeries or a ListSeries) to its end. Ctrl-C stops it after the card
  // being written; a pause is shown as `pauseText()` and answered with OnError, else asked
  // on a terminal, else Stop.
  template <class Series>
  void Drive(Series& series, TMainWindow& window, const std::function<std::string()>& pauseText) {
    InterruptGuard guard;
    while (!series.Ended()) {
      if (InterruptGuard::Interrupted()) {
        series.Stop();
      } else if (series.State() == SeriesState::Paused) {
        window.ShowMessage(MsgKind::Error, pauseText());
        SeriesChoice choice = SeriesChoice::Stop;
        if (OnError)
          choice = *OnError;
        else if (!Json && StdinIsTerminal())
          choice = AskOnTerminal();
        Say(std::string("question: skip, retry or stop? -> ") + ChoiceName(choice));
        series.Answer(choice);
      } else if (!series.Tick()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(SeriesPollMs));
      }
    }
  }
};

struct ListRun : SeriesOutput {
  std::string Path;
  bool Resume = false;
  PlannedList List;
  bool Complete = false;
  int Done = 0, Skipped = 0, Left = 0;

  void Run(TMainWindow& window);
};

}  // namespace tarvik::cli
