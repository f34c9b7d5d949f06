// The series of work cards: look for a card, run the create job on each new one, wait for
// it to be taken away, and stop to ask about any card that was not made.
#include "workcard/CardSeries.h"

#include "config/MainWindow.h"

namespace tarvik {
namespace {

const char* const NoReaderText = "Нет связи со считывателем";

std::string CardName(const SeriesCard& card) {
  return card.Number.empty() ? card.Uid : card.Number;
}

}  // namespace

CardSeries::CardSeries(TMainWindow& window, int count)
    : window_(window),
      inner_(window.GetJobObserver()),
      outcomeBoxes_(window.OutcomeBoxes),
      count_(count < 1 ? 1 : count) {
  window_.SetJobObserver(this);
}

CardSeries::~CardSeries() {
  window_.SetJobObserver(inner_);
  window_.OutcomeBoxes = outcomeBoxes_;
  window_.CutNumberAgreed = false;
}

bool CardSeries::Begin() { return window_.AgreeToCutNumber(); }

std::string CardSeries::Poll() {
  TZuvarLib& lib = window_.Lib;
  CardState& card = *lib.Ref.Card;
  if (card.Present) {
    // Re-activation tells whether a card still answers, but some readers wake whichever
    // card lies on them: a card swapped in within one look would pass for the one before.
    // So the UID is read again by a select, and the select's card is the one there.
    if (lib.Execute(cmd::Reactivate, 0) == ResultOk) {
      const CardState known = card;
      card.Present = 0;
      if (lib.SelectCard(lib.Ref) == ResultOk) return UidHex(card);
      // A reader that cannot select the card it has just woken: the card that answered.
      card = known;
      card.AuthFlags = 0;  // a re-activated card is no longer authenticated
      return UidHex(card);
    }
    card = CardState{};
  }
  if (lib.SelectCard(lib.Ref) != ResultOk) return {};
  return UidHex(card);
}

bool CardSeries::Tick() {
  if (state_ == SeriesState::Paused || state_ == SeriesState::Done) return false;
  if (stopAsked_) {
    End({});
    return false;
  }
  inTick_ = true;
  // A look for a card and the card's job are one job for the reader.
  const TZuvarLib::Job readerJob(window_.Lib);
  bool ran = false;
  const std::string uid = window_.Lib.PortIsOpen() ? Poll() : std::string();
  if (!window_.Lib.PortIsOpen()) {
    Pause(uid, NoReaderText);
  } else if (uid.empty()) {
    state_ = SeriesState::WaitingForCard;
  } else if (seen_.count(uid) != 0) {
    // Made, passed over or failed already: a card left on the reader is not written twice.
    state_ = SeriesState::WaitingForRemoval;
  } else {
    RunJob(uid);
    ran = true;
  }
  inTick_ = false;
  if (stopAsked_ && state_ != SeriesState::Done) End({});
  return ran;
}

void CardSeries::RunJob(const std::string& uid) {
  seen_.insert(uid);
  haveEnd_ = false;
  window_.OutcomeBoxes = false;
  window_.Button15Click();
  window_.OutcomeBoxes = outcomeBoxes_;
  if (!haveEnd_) {
    End("Ошибка записи");
    return;
  }
  const JobEnd& end = end_;
  const std::string cardUid = end.Before.Uid.empty() ? uid : end.Before.Uid;
  seen_.insert(cardUid);
  const bool clean = end.Before.Kind == SlotTransport;

  if (end.Outcome.Result == JobResult::Done && clean) {
    made_.push_back({cardUid, end.Number.Present ? end.Number.NumberText : std::string()});
    window_.SetPanelText(1, ProgressText());
    state_ = Made() == count_ ? SeriesState::Done : SeriesState::WaitingForRemoval;
    if (OnCardMade) OnCardMade(made_.back());
    return;
  }
  // Refused before any card was looked at (the key, the settings): no card will do better.
  if (!end.Closed) {
    End(end.Outcome.Message);
    return;
  }
  // The card went between the look and the job, untouched: as if it had never come.
  if (!end.Wrote && end.Before.Uid.empty()) {
    seen_.erase(uid);
    state_ = SeriesState::WaitingForCard;
    return;
  }
  std::string reason = end.Outcome.Message;
  if (reason.empty() && end.Outcome.Result == JobResult::Refused)
    reason = "Запись отменена";  // the operator's Cancel to a question of the job
  else if (reason.empty())
    reason = clean ? "Ошибка записи" : SeriesNotCleanText;
  Pause(cardUid, reason);
}

void CardSeries::Pause(const std::string& uid, const std::string& reason) {
  state_ = SeriesState::Paused;
  pauseUid_ = uid;
  pauseReason_ = reason;
}

void CardSeries::End(const std::string& reason) {
  state_ = SeriesState::Done;
  endReason_ = reason;
}

void CardSeries::Answer(SeriesChoice choice) {
  if (state_ != SeriesState::Paused) return;
  switch (choice) {
    case SeriesChoice::Skip:
      state_ = SeriesState::WaitingForCard;
      break;
    case SeriesChoice::Retry:
      seen_.erase(pauseUid_);
      // A lost reader is sought again as the window does at start-up.
      if (!window_.Lib.PortIsOpen()) window_.Lib.Execute(cmd::Identify, 0);
      state_ = SeriesState::WaitingForCard;
      break;
    case SeriesChoice::Stop:
      End({});
      break;
  }
  pauseUid_.clear();
  pauseReason_.clear();
}

void CardSeries::Stop() {
  stopAsked_ = true;
  if (!inTick_ && state_ != SeriesState::Done) End({});
}

bool CardSeries::AboutToWrite(const JobStart& start, std::string& reason) {
  // A card already in use (a work card of this system, mostly one made moments ago on
  // another desk) is not re-numbered by a series.
  if (start.Kind == JobKind::CreateWorkCard && start.Before.Kind != SlotTransport) {
    reason = SeriesNotCleanText;
    return false;
  }
  return inner_ == nullptr || inner_->AboutToWrite(start, reason);
}

std::optional<int64_t> CardSeries::CodeToWrite() {
  return inner_ == nullptr ? std::nullopt : inner_->CodeToWrite();
}

void CardSeries::Finished(const JobEnd& end) {
  end_ = end;
  haveEnd_ = true;
  if (inner_ != nullptr) inner_->Finished(end);
}

std::string CardSeries::ProgressText() const {
  const std::string of = " из " + std::to_string(count_);
  if (made_.empty()) return "Карта 0" + of;
  return "Карта " + std::to_string(Made()) + of + ": " + CardName(made_.back());
}

std::string CardSeries::SummaryText() const {
  std::string text;
  if (Complete())
    text = "Серия завершена. ";
  else if (!endReason_.empty())
    text = "Серия прервана: " + endReason_ + (endReason_.ends_with('!') ? " " : ". ");
  else
    text = "Серия остановлена. ";
  text += "Сделано карт: " + std::to_string(Made()) + " из " + std::to_string(count_);
  if (made_.size() == 1) text += ", номер " + CardName(made_.front());
  if (made_.size() > 1)
    text += ", номера с " + CardName(made_.front()) + " по " + CardName(made_.back());
  return text;
}

}  // namespace tarvik
