#pragma once
// A series that follows a planned list: one card per row, in the list's order, each
// recorded with the row's holder. A row whose holder already has a card out is asked about
// first (Cancel passes the row over). What was done is kept in a small file beside the
// list, one line per row, so that a stopped list can be resumed where it stopped.
#include <memory>
#include <string>
#include <vector>

#include "workcard/CardSeries.h"
#include "workcard/PlannedList.h"

namespace tarvik {

class RegisterObserver;

enum class ListRowState { Left, Done, Skipped };

// Where the progress of the list at `listPath` is kept.
std::string ListProgressPath(const std::string& listPath);

// The rows a progress file marks done or skipped, for the list with `digest`. False with
// `error` when the file belongs to another list or cannot be read; no file: all rows left.
bool LoadListProgress(const std::string& path, uint64_t digest, size_t rows,
                      std::vector<ListRowState>& states, std::string& error);

class ListSeries {
 public:
  // The window's creation group gives what the rows leave out (facility, code, mask);
  // `resume` takes the rows already done or skipped from the progress file.
  ListSeries(TMainWindow& window, PlannedList list, std::string listPath, bool resume);
  ~ListSeries();
  ListSeries(const ListSeries&) = delete;
  ListSeries& operator=(const ListSeries&) = delete;

  // False when nothing may start: the progress file is another list's or cannot be written
  // (Error says why), or the operator cancelled the question a cut number brings.
  bool Begin();
  bool Tick();
  // Skip passes the current row over (the card with it); Retry and Stop as a series.
  void Answer(SeriesChoice choice);
  void Stop();

  SeriesState State() const;
  bool Ended() const { return State() == SeriesState::Done; }
  const std::string& PauseReason() const;
  const std::string& PauseUid() const;
  const std::string& Error() const { return error_; }

  int Rows() const { return static_cast<int>(list_.Rows.size()); }
  int Done() const { return Count(ListRowState::Done); }
  int Skipped() const { return Count(ListRowState::Skipped); }
  int Left() const { return Count(ListRowState::Left); }
  bool Complete() const { return Left() == 0; }
  // The row the next card is for; null when none is left.
  const PlannedRow* Current() const;

  // "Строка 3 из 30: Иванов И. И. — 012/00347" for the last row done; before the first,
  // the row the next card is for.
  std::string ProgressText() const;
  // Rows done, skipped and left.
  std::string ReportText() const;

  // Called after each row's card is made, and each row passed over.
  std::function<void(const PlannedRow&, const SeriesCard&)> OnRowDone;
  std::function<void(const PlannedRow&)> OnRowSkipped;

 private:
  int Count(ListRowState state) const;
  // Makes the current row the one the next card gets; asks about a holder with a card out.
  void Prepare();
  void Mark(size_t row, ListRowState state, const SeriesCard* card);
  void Advance();

  TMainWindow& window_;
  PlannedList list_;
  std::string progressPath_;
  bool resume_;
  std::vector<ListRowState> states_;
  size_t current_ = 0;
  bool prepared_ = false;
  RegisterObserver* recorder_;
  bool recorderNextCode_ = false;
  RegisterHolder holder_;
  int64_t facility_ = 0;  // the creation group's when the list started
  std::unique_ptr<CardSeries> series_;
  std::string error_;
  std::string lastDone_;
  // A register that could not be asked about a holder: the series waits for the answer.
  bool lookupPaused_ = false;
  std::string lookupError_;
  bool stopped_ = false;
};

}  // namespace tarvik
