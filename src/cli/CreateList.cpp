// `tarvik create --list`: the list series on the command line, a line per row made or
// passed over, and the report at the end.
#include "cli/CreateList.h"

#include <iostream>

#include "workcard/ListSeries.h"

namespace tarvik::cli {

// With --json the lines are only gathered, to be put into the report at the end. Otherwise each is
// flushed at once, so a pipe or log shows a card as soon as it is done.
void SeriesOutput::Say(const std::string& line) {
  if (Json)
    Lines.push_back(line);
  else
    std::cout << line << "\n" << std::flush;
}

void ListRun::Run(TMainWindow& window) {
  ListSeries series(window, List, Path, Resume);
  const std::string of = "/" + std::to_string(series.Rows());
  series.OnRowDone = [&](const PlannedRow& row, const SeriesCard& card) {
    Say("row: " + std::to_string(row.Row) + of + " holder: " + row.Holder.Name +
        " number: " + (card.Number.empty() ? "-" : card.Number) + " uid: " + card.Uid);
  };
  series.OnRowSkipped = [&](const PlannedRow& row) {
    Say("row: " + std::to_string(row.Row) + of + " holder: " + row.Holder.Name + " skipped");
  };
  Say("list: " + Path + " (" + List.Detected() + "), rows: " + std::to_string(List.Rows.size()));
  // Complete, Done and Skipped keep their initial values on this path, so RunCreate reports
  // failure. An empty error shows no message.
  if (!series.Begin()) {
    if (!series.Error().empty()) window.ShowMessage(MsgKind::Error, series.Error());
    Left = series.Left();
    return;
  }
  Drive(series, window, [&series] {
    // A pause may come with no current row, which is shown as row 0. A full text reads "row 3,
    // card 1A2B3C4D: REASON".
    const PlannedRow* row = series.Current();
    return "row " + std::to_string(row != nullptr ? row->Row : 0) +
           (series.PauseUid().empty() ? "" : ", card " + series.PauseUid()) + ": " +
           series.PauseReason();
  });
  // The results are copied out because the series ends with this function, while RunCreate's
  // report reads them later.
  Complete = series.Complete();
  Done = series.Done();
  Skipped = series.Skipped();
  Left = series.Left();
  window.ShowMessage(Complete ? MsgKind::Information : MsgKind::Warning, series.ReportText());
}

}  // namespace tarvik::cli
