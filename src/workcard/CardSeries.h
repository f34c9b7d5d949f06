#pragma once
// A series of work cards: the operator sets how many and then only swaps cards; each new
// card that arrives gets the one create job "Создать рабочую карту" runs. Plain C++ driven
// by Tick: the window calls it from a timer a few times a second, the command line from its
// loop, the tests on the simulator's virtual clock. A tick that finds a new card runs the
// whole job before it returns, so nothing can stop a card half-written.
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config/CardJob.h"

namespace tarvik {

class TMainWindow;

enum class SeriesState {
  WaitingForCard,     // no card on the reader, or only cards the series has seen
  WaitingForRemoval,  // the card just made (or passed over) is still on the reader
  Paused,             // a card was not made: the operator chooses with Answer
  Done,               // all made, stopped by the operator, or the settings refused
};

enum class SeriesChoice { Skip, Retry, Stop };

// How often the window and the command line look for a card.
inline constexpr int SeriesPollMs = 100;

struct SeriesCard {
  std::string Uid;
  std::string Number;  // as the check group shows it; empty in the modes that write none
};

class CardSeries final : private JobObserver {
 public:
  // `count` cards with the creation group as it stands. The series observes the window's
  // writing jobs while it lives, passing every question on to the observer already set.
  CardSeries(TMainWindow& window, int count);
  ~CardSeries() override;
  CardSeries(const CardSeries&) = delete;
  CardSeries& operator=(const CardSeries&) = delete;

  // Before the first look: asks what each card's job would otherwise ask again and again
  // (a number the interface's width cuts). False when the operator cancels: no series then.
  bool Begin();
  // One look at the reader; when a card the series has not seen is there, the create job
  // runs on it. True when a job ran (the caller may look again at once).
  bool Tick();
  // The operator's answer while Paused: pass the card over, write it again (when it is
  // still, or again, on the reader), or end the series.
  void Answer(SeriesChoice choice);
  // Ends the series; asked during a job (a repaint may let the click through), it ends
  // once the job is over.
  void Stop();

  SeriesState State() const { return state_; }
  int Count() const { return count_; }
  int Made() const { return static_cast<int>(made_.size()); }
  const std::vector<SeriesCard>& Cards() const { return made_; }
  // Why the series paused (the job's message), and the card's UID.
  const std::string& PauseReason() const { return pauseReason_; }
  const std::string& PauseUid() const { return pauseUid_; }
  // Set when the series ended before all its cards were made: empty when the operator
  // stopped it, the reason otherwise.
  bool Ended() const { return state_ == SeriesState::Done; }
  bool Complete() const { return Made() == count_; }
  const std::string& EndReason() const { return endReason_; }

  // "Карта 3 из 50: 012/00347" for the last card made; before the first, what to do.
  std::string ProgressText() const;
  // How many cards were made, with the first and last numbers.
  std::string SummaryText() const;

  // Called after each card made.
  std::function<void(const SeriesCard&)> OnCardMade;

 private:
  bool AboutToWrite(const JobStart& start, std::string& reason) override;
  std::optional<int64_t> CodeToWrite() override;
  void Finished(const JobEnd& end) override;

  // The UID of the card on the reader, empty when none; the card stays selected.
  std::string Poll();
  void RunJob(const std::string& uid);
  void Pause(const std::string& uid, const std::string& reason);
  void End(const std::string& reason);

  TMainWindow& window_;
  JobObserver* inner_;
  bool outcomeBoxes_;
  int count_;
  std::vector<SeriesCard> made_;
  std::set<std::string> seen_;  // every card the series has run a job on
  SeriesState state_ = SeriesState::WaitingForCard;
  std::string pauseReason_;
  std::string pauseUid_;
  std::string endReason_;
  bool inTick_ = false;
  bool stopAsked_ = false;
  bool haveEnd_ = false;
  JobEnd end_;
};

// What a series says when the card on the reader is not a clean one.
inline constexpr const char* SeriesNotCleanText =
    "Карта не чистая: в серии пишутся только чистые карты";

}  // namespace tarvik
