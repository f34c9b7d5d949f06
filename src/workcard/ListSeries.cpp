// The list series: a CardSeries whose next card is always for the current row, with the
// row's holder, facility and code put in the creation group before the card comes.
#include "workcard/ListSeries.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/MainWindow.h"
#include "config/RegisterObserver.h"

namespace tarvik {
namespace {

const char* const ProgressHeader = "# tarvik list ";

// char8_t text makes the path read as UTF-8 whatever the platform's narrow encoding is.
std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The fixed width of sixteen digits, plus the terminator, lets the header be compared as a whole
// line.
std::string DigestText(uint64_t digest) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

}  // namespace

std::string ListProgressPath(const std::string& listPath) { return listPath + ".progress"; }

// Of each row line just the row number and the word after it are read; the UID and number Mark
// adds are ignored. Rows count from 1, so "3 done" sets states[2], and a later line for the same
// row wins. After a bad line, `states` keeps what was read before it.
bool LoadListProgress(const std::string& path, uint64_t digest, size_t rows,
                      std::vector<ListRowState>& states, std::string& error) {
  states.assign(rows, ListRowState::Left);
  std::error_code ec;
  if (!std::filesystem::exists(PathOf(path), ec)) return true;
  std::ifstream in(PathOf(path));
  std::string line;
  if (!in || !std::getline(in, line)) {
    error = "Не удалось прочитать файл " + path;
    return false;
  }
  if (line != ProgressHeader + DigestText(digest)) {
    error = "Файл " + path + " — выпуск по другому списку (список изменился?)";
    return false;
  }
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    size_t row = 0;
    std::string what;
    if (!(fields >> row >> what) || row < 1 || row > rows ||
        (what != "done" && what != "skipped")) {
      error = "Файл " + path + ": непонятная строка «" + line.substr(0, 60) + "»";
      return false;
    }
    states[row - 1] = what == "done" ? ListRowState::Done : ListRowState::Skipped;
  }
  return true;
}

// The observer is looked up here, before Begin creates the CardSeries that observes the window
// itself. If it is not a RegisterObserver the cast gives null, and the register steps are left
// out.
ListSeries::ListSeries(TMainWindow& window, PlannedList list, std::string listPath, bool resume)
    : window_(window),
      list_(std::move(list)),
      progressPath_(ListProgressPath(listPath)),
      resume_(resume),
      recorder_(dynamic_cast<RegisterObserver*>(window.GetJobObserver())),
      holder_(window.CardHolder) {
  if (recorder_ != nullptr) recorderNextCode_ = recorder_->NextCode;
  states_.assign(list_.Rows.size(), ListRowState::Left);
}

// The inner series goes first, so its callback cannot run on a half-destroyed list. recorder_ is
// not owned and must outlive this object.
ListSeries::~ListSeries() {
  series_.reset();
  if (recorder_ != nullptr) recorder_->NextCode = recorderNextCode_;
  window_.CardHolder = holder_;
}

bool ListSeries::Begin() {
  if (!list_.Ok()) {
    error_ = list_.Errors.front();
    return false;
  }
  if (resume_ && !LoadListProgress(progressPath_, list_.Digest, list_.Rows.size(), states_, error_))
    return false;
  // A resumed file with rows already marked is kept and appended to; otherwise it starts afresh.
  // Writing the header now means an unwritable path stops the list before a card is made.
  if (!resume_ || Done() + Skipped() == 0) {
    std::ofstream out(PathOf(progressPath_), std::ios::trunc);
    out << ProgressHeader << DigestText(list_.Digest) << "\n";
    if (!out.flush()) {
      error_ = "Не удалось записать файл " + progressPath_;
      return false;
    }
  }
  // Must be read before Prepare first shows a row's facility, or rows without one would inherit
  // it.
  facility_ = window_.ReadSettings().Facility;
  // With 30 rows and 12 settled, the series is for 18 cards. With none left it gets 1, but Tick
  // never reaches it, as Current() is null.
  series_ = std::make_unique<CardSeries>(window_, std::max(Left(), 1));
  series_->OnCardMade = [this](const SeriesCard& card) {
    // current_ stays on the card's row until Advance, so the text, the progress line and the
    // callback come first.
    lastDone_ = "Строка " + std::to_string(list_.Rows[current_].Row) + " из " +
                std::to_string(Rows()) + ": " + list_.Rows[current_].Holder.Name + " — " +
                (card.Number.empty() ? card.Uid : card.Number);
    Mark(current_, ListRowState::Done, &card);
    if (OnRowDone) OnRowDone(list_.Rows[current_], card);
    Advance();
  };
  if (!series_->Begin()) return false;
  while (current_ < states_.size() && states_[current_] != ListRowState::Left) ++current_;
  return true;
}

const PlannedRow* ListSeries::Current() const {
  return current_ < list_.Rows.size() ? &list_.Rows[current_] : nullptr;
}

int ListSeries::Count(ListRowState state) const {
  int n = 0;
  for (ListRowState s : states_) n += s == state ? 1 : 0;
  return n;
}

// Appends a line such as "3 done", the UID and "012/00347", or just "4 skipped"; "-" stands in for
// a missing number. LoadListProgress reads these lines back, so the formats must change together.
void ListSeries::Mark(size_t row, ListRowState state, const SeriesCard* card) {
  states_[row] = state;
  std::ofstream out(PathOf(progressPath_), std::ios::app);
  out << list_.Rows[row].Row << (state == ListRowState::Done ? " done" : " skipped");
  if (card != nullptr)
    out << " " << card->Uid << " " << (card->Number.empty() ? "-" : card->Number);
  out << "\n";
  out.flush();
  // The card is made either way; a progress line that could not be written only costs
  // a question when the list is resumed (the holder has a card now).
  if (!out) window_.ShowMessage(MsgKind::Warning, "Не удалось записать файл " + progressPath_);
}

void ListSeries::Advance() {
  prepared_ = false;
  while (current_ < states_.size() && states_[current_] != ListRowState::Left) ++current_;
}

// Loops because a declined row leads straight to the next. It ends with a row prepared, a failed
// lookup, or no rows left.
void ListSeries::Prepare() {
  while (!prepared_ && Current() != nullptr) {
    const PlannedRow& row = *Current();
    CardRegister* reg = recorder_ != nullptr ? recorder_->Register() : nullptr;
    if (reg != nullptr && reg->Keeps()) {
      const RegisterResult<std::optional<RegisterHolderCard>> out = reg->FindHolderCard(row.Holder);
      if (!out) {
        // The row stays Left and unprepared, so after Retry the next Tick repeats the lookup.
        lookupPaused_ = true;
        lookupError_ = out.Error;
        return;
      }
      if (*out.Value) {
        const RegisterHolderCard& card = **out.Value;
        const std::string question = "Строка " + std::to_string(row.Row) + ": у владельца «" +
                                     row.Holder.Name + "» уже есть карта " + card.Number +
                                     " (карта " + card.Uid + ", " + LocalTimeText(card.TimeUtc) +
                                     ", станция " + card.Station +
                                     "). Выпустить ему ещё одну карту?";
        if (window_.Ask(MsgKind::Warning, question, "Выпустить ещё одну") != MsgAnswer::Ok) {
          Mark(current_, ListRowState::Skipped, nullptr);
          if (OnRowSkipped) OnRowSkipped(row);
          Advance();
          continue;
        }
      }
    }
    window_.CardHolder = row.Holder;
    // A row without a facility has the one the list started with, not the last row's.
    JobSettings settings = window_.ReadSettings();
    // If the list started with facility 12 and the last row showed 15, a row without one puts 12
    // back.
    if (settings.Facility != row.Facility.value_or(facility_) || row.Code) {
      settings.Facility = row.Facility.value_or(facility_);
      if (row.Code) settings.Code = *row.Code;
      window_.ShowSettings(settings);
    }
    // A row without a code takes its facility's next code from the register that keeps
    // one; without a register the creation group's code goes on as in any series.
    if (recorder_ != nullptr)
      recorder_->NextCode = !row.Code && ((reg != nullptr && reg->Keeps()) || recorderNextCode_);
    prepared_ = true;
  }
}

// The row's data goes in before the inner series looks at the reader, because its Tick runs the
// whole job on a new card. Prepare can itself pause or use up the last rows, hence the second
// check.
bool ListSeries::Tick() {
  if (!series_ || stopped_ || lookupPaused_ || series_->Ended()) return false;
  if (!prepared_) Prepare();
  if (lookupPaused_ || Current() == nullptr) return false;
  return series_->Tick();
}

// Two pauses share this entry. A failed lookup belongs to the list and is not passed to the inner
// series; Retry there just clears the error. For a card that was not made, Skip marks the row
// before the inner series gets the answer.
void ListSeries::Answer(SeriesChoice choice) {
  if (lookupPaused_) {
    lookupPaused_ = false;
    lookupError_.clear();
    if (choice == SeriesChoice::Skip && Current() != nullptr) {
      const PlannedRow& row = *Current();
      Mark(current_, ListRowState::Skipped, nullptr);
      if (OnRowSkipped) OnRowSkipped(row);
      Advance();
    } else if (choice == SeriesChoice::Stop) {
      stopped_ = true;
    }
    return;
  }
  if (!series_ || series_->State() != SeriesState::Paused) return;
  if (choice == SeriesChoice::Skip && Current() != nullptr) {
    const PlannedRow& row = *Current();
    Mark(current_, ListRowState::Skipped, nullptr);
    if (OnRowSkipped) OnRowSkipped(row);
    Advance();
  }
  series_->Answer(choice);
}

void ListSeries::Stop() {
  stopped_ = true;
  if (series_) series_->Stop();
}

// Running out of rows ends the list, whatever the inner count says: with 2 of 30 rows skipped, the
// inner series has made 28 of 30 and would go on waiting.
SeriesState ListSeries::State() const {
  if (!series_ || stopped_ || Current() == nullptr) return SeriesState::Done;
  if (lookupPaused_) return SeriesState::Paused;
  return series_->State();
}

// The static string gives the returned reference something to refer to before Begin has created
// the series.
const std::string& ListSeries::PauseReason() const {
  static const std::string none;
  if (lookupPaused_) return lookupError_;
  return series_ ? series_->PauseReason() : none;
}

const std::string& ListSeries::PauseUid() const {
  static const std::string none;
  return series_ && !lookupPaused_ ? series_->PauseUid() : none;
}

// lastDone_ is not read from the progress file, so a resumed list names the next row until its
// first card is made.
std::string ListSeries::ProgressText() const {
  if (!lastDone_.empty()) return lastDone_;
  const PlannedRow* row = Current();
  if (row == nullptr) return "Строка 0 из " + std::to_string(Rows());
  return "Строка " + std::to_string(row->Row) + " из " + std::to_string(Rows()) + ": " +
         row->Holder.Name;
}

// Skipped rows count as settled: 28 done and 2 skipped of 30 is complete.
std::string ListSeries::ReportText() const {
  std::string text = Complete() ? "Выпуск по списку завершён. " : "Выпуск по списку остановлен. ";
  if (series_ && !series_->EndReason().empty()) text += "Причина: " + series_->EndReason() + ". ";
  return text + "Строк: " + std::to_string(Rows()) + ", сделано карт: " + std::to_string(Done()) +
         ", пропущено: " + std::to_string(Skipped()) + ", осталось: " + std::to_string(Left());
}

}  // namespace tarvik
