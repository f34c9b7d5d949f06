// A series of work cards on the in-process reader, with a stack of fresh cards and the quick
// operator who swaps them, all on the virtual clock: the series ticks as the window's timer
// would, every poll period, and never waits for anything but that clock.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sim/CardStack.h"
#include "support/WindowFixture.h"
#include "workcard/CardSeries.h"

namespace tarvik::test {
namespace {

using form::MsgAnswer;

constexpr uint8_t Sector = 3;
constexpr int NumberBlockNo = 12;
constexpr uint8_t WriteCommand = 82;
const std::vector<uint8_t> FirstUid{0x04, 0x00, 0x10, 0x00};

// The number block of facility 12 in Wiegand 26.
Block16 NumberBlock(int code) {
  return {0x0C, static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code & 0xFF)};
}

std::string NumberText(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "012/%05d", code);
  return text;
}

// Answers for the series' own observer chain: records what it sees, may refuse.
class Watcher final : public JobObserver {
 public:
  bool AboutToWrite(const JobStart& start, std::string& reason) override {
    ++Asked;
    if (OnWrite) OnWrite();
    if (Refuse > 0) {
      --Refuse;
      reason = "Номер уже выпущен";
      return false;
    }
    (void)start;
    return true;
  }
  void Finished(const JobEnd& end) override { Ends.push_back(end); }
  int Asked = 0;
  int Refuse = 0;
  std::function<void()> OnWrite;
  std::vector<JobEnd> Ends;
};

class Series : public WindowTest {
 public:
  Series() {
    SetKey(TestSystemKeyText);
    SetWorkSector(Sector);
    SetStandardFormat(1);
    SetEntries(12, 345, "00.00.00.00.00.00.00.00");
    Window.SetJobObserver(&Seen);
  }

  void MakeStack(int cards, std::optional<uint32_t> swapMs) {
    Stack = std::make_unique<sim::CardStack>(Reader, Clock, cards, FirstUid, false, swapMs);
  }

  // Ticks as the window's timer does until the series pauses or ends, or `ticks` run out.
  void Run(CardSeries& series, int ticks = 100000, const std::function<bool()>& until = {}) {
    while (ticks-- > 0 && series.State() != SeriesState::Paused &&
           series.State() != SeriesState::Done && !(until && until())) {
      if (!series.Tick()) {
        Clock.Advance(SeriesPollMs);
        Stack->Update();
      }
    }
  }

  int Writes() const { return CountSince(0, WriteCommand); }
  const sim::MifareCard& StackCard(int i) { return Stack->Cards()[static_cast<size_t>(i)]; }
  Block16 StackBlock(int i, int block) {
    Block16 b{};
    std::memcpy(b.data(), StackCard(i).Memory.data() + 16 * block, 16);
    return b;
  }
  bool Untouched(int i) {
    return StackCard(i).Memory == sim::MifareCard::Fresh1K(StackCard(i).Uid).Memory;
  }
  bool FullyMade(int i, int code) {
    return StackBlock(i, NumberBlockNo) == NumberBlock(code) &&
           StackBlock(i, TrailerBlock(Sector)) ==
               TrailerBlockBytes(TestSystemKey, 0xDD, TestSystemKey);
  }

  Watcher Seen;
  std::unique_ptr<sim::CardStack> Stack;
};

TEST_F(Series, FiftyCardsFromAStackGetConsecutiveNumbersEachOnce) {
  MakeStack(50, 300);
  CardSeries series(Window, 50);
  std::vector<std::string> reported;
  series.OnCardMade = [&](const SeriesCard& c) { reported.push_back(c.Number); };

  Run(series);

  ASSERT_EQ(series.State(), SeriesState::Done);
  EXPECT_TRUE(series.Complete());
  ASSERT_EQ(series.Made(), 50);
  std::set<std::string> uids;
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(FullyMade(i, 345 + i));
    EXPECT_EQ(series.Cards()[static_cast<size_t>(i)].Number, NumberText(345 + i));
    uids.insert(series.Cards()[static_cast<size_t>(i)].Uid);
  }
  EXPECT_EQ(uids.size(), 50u);
  EXPECT_EQ(reported.size(), 50u);
  // A trailer and a number block per card, nothing twice; one job per card.
  EXPECT_EQ(Writes(), 100);
  EXPECT_EQ(Seen.Ends.size(), 50u);
  EXPECT_EQ(Panel1(), "Карта 50 из 50: 012/00394");
  EXPECT_EQ(series.SummaryText(),
            "Серия завершена. Сделано карт: 50 из 50, номера с 012/00345 по 012/00394");
  // No box per card: the series reports the cards itself.
  EXPECT_TRUE(Op.Messages.empty()) << Op.Texts().front();
}

TEST_F(Series, ACardLeftOnTheReaderIsNotWrittenAgain) {
  MakeStack(2, std::nullopt);  // nobody takes the cards away
  CardSeries series(Window, 2);
  Run(series, 3);
  ASSERT_EQ(series.Made(), 1);
  EXPECT_EQ(Panel1(), "Карта 1 из 2: 012/00345");
  const int writes = Writes();

  Run(series, 50);  // five seconds with the card lying there
  EXPECT_EQ(series.State(), SeriesState::WaitingForRemoval);
  EXPECT_EQ(Writes(), writes);
  EXPECT_TRUE(FullyMade(0, 345));
  // The operator lifts it and puts it back: still the same card.
  Stack->Remove();
  Run(series, 2);
  EXPECT_EQ(series.State(), SeriesState::WaitingForCard);
  Reader.PlaceCard(StackCard(0));
  Run(series, 2);
  EXPECT_EQ(series.State(), SeriesState::WaitingForRemoval);
  EXPECT_EQ(Writes(), writes);

  ASSERT_TRUE(Stack->PlaceNext());
  Run(series);
  EXPECT_TRUE(series.Complete());
  EXPECT_TRUE(FullyMade(0, 345));
  EXPECT_TRUE(FullyMade(1, 346));
}

// The operator swaps the card for the next between two looks, so no look finds the reader
// empty. Whether the reader's re-activation wakes only the card selected last or any card
// on it, the new card is seen as new and made.
TEST_F(Series, ACardSwappedWithinOneLookIsMadeWhicheverCardTheReaderWakes) {
  for (const bool wakesAny : {false, true}) {
    SCOPED_TRACE(wakesAny ? "re-activation wakes any card" : "re-activation wakes its own card");
    Reader.ReactivateWakesAny = wakesAny;
    MakeStack(3, std::nullopt);
    CardSeries series(Window, 3);
    Run(series, 3);
    ASSERT_EQ(series.Made(), 1);
    for (int card = 1; card < 3; ++card) {
      ASSERT_TRUE(Stack->PlaceNext());
      Run(series, 5, [&] { return series.Made() > card; });
    }
    EXPECT_TRUE(series.Complete());
    EXPECT_TRUE(FullyMade(0, 345));
    EXPECT_TRUE(FullyMade(1, 346));
    EXPECT_TRUE(FullyMade(2, 347));
    SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  }
}

// Each card that is not made pauses the series; the operator's answer decides what follows.
// Every card ends either fully made or as it was.
TEST_F(Series, ACardNotMadePausesAndTheAnswerDecides) {
  constexpr int Before = -1;  // the card as it was when it came
  struct Case {
    const char* What;
    std::function<void(Series&)> Spoil;  // what goes wrong with the second card
    const char* Reason;
    SeriesChoice Choice;
    std::array<int, 4> Codes;  // per card at the end: the code it holds, 0 untouched, or Before
  };
  const Case cases[] = {
      {"not clean, passed over",
       [](Series& t) { t.MakeWorkSector(Sector, NumberBlock(7)); },
       SeriesNotCleanText,
       SeriesChoice::Skip,
       {345, Before, 346, 347}},
      {"duplicate refused, tried again",
       [](Series& t) { t.Seen.Refuse = 1; },
       "Номер уже выпущен",
       SeriesChoice::Retry,
       {345, 346, 347, 0}},
      {"refused, stopped",
       [](Series& t) { t.Seen.Refuse = 1; },
       "Номер уже выпущен",
       SeriesChoice::Stop,
       {345, Before, 0, 0}},
      {"write not made, tried again",
       [](Series& t) {
         t.Reader.Inject({sim::FaultKind::HollowWrite, 1, 0, -1});
       },
       "Ошибка записи",
       SeriesChoice::Retry,
       {345, 346, 347, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    SetEntries(12, 345, "00.00.00.00.00.00.00.00");
    MakeStack(4, 300);
    CardSeries series(Window, 3);
    Run(series, 100, [&] { return series.Made() == 1; });
    ASSERT_EQ(series.Made(), 1);
    Clock.Advance(700);  // the stack puts card 1 on the reader
    Stack->Update();
    ASSERT_EQ(Stack->OnReader(), 1);
    c.Spoil(*this);
    const std::vector<uint8_t> before = StackCard(1).Memory;

    Run(series);
    ASSERT_EQ(series.State(), SeriesState::Paused);
    EXPECT_EQ(series.PauseReason(), c.Reason);
    EXPECT_EQ(series.PauseUid(), "04001001");
    EXPECT_EQ(series.Made(), 1);
    // Paused, it looks at nothing and writes nothing.
    const size_t mark = LogMark();
    EXPECT_FALSE(series.Tick());
    EXPECT_EQ(LogMark(), mark);

    series.Answer(c.Choice);
    Run(series);
    EXPECT_EQ(series.State(), SeriesState::Done);
    int made = 0;
    for (int i = 0; i < 4; ++i) {
      const int code = c.Codes[static_cast<size_t>(i)];
      if (code > 0) {
        ++made;
        EXPECT_TRUE(FullyMade(i, code)) << i;
      } else if (code == 0) {
        EXPECT_TRUE(Untouched(i)) << i;
      } else {
        EXPECT_EQ(StackCard(i).Memory, before) << i;
      }
    }
    EXPECT_EQ(series.Made(), made);
    EXPECT_EQ(series.Complete(), made == 3);
    EXPECT_TRUE(Op.Messages.empty()) << Op.Texts().front();
    Stack.reset();
  }
}

// "Остановить" between cards ends the series at once; asked while a card is being
// written, it lets that card be finished first.
TEST_F(Series, StoppingNeverLeavesACardHalfWritten) {
  MakeStack(10, 300);
  CardSeries series(Window, 10);
  series.OnCardMade = [&](const SeriesCard&) {
    if (series.Made() == 3) Seen.OnWrite = [&] { series.Stop(); };
  };
  Run(series);

  EXPECT_EQ(series.State(), SeriesState::Done);
  EXPECT_EQ(series.Made(), 4);
  EXPECT_FALSE(series.Complete());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(FullyMade(i, 345 + i)) << i;
  for (int i = 4; i < 10; ++i) EXPECT_TRUE(Untouched(i)) << i;
  EXPECT_EQ(series.SummaryText(),
            "Серия остановлена. Сделано карт: 4 из 10, номера с 012/00345 по 012/00348");

  const size_t mark = LogMark();
  series.Stop();
  EXPECT_FALSE(series.Tick());
  EXPECT_EQ(LogMark(), mark);
}

TEST_F(Series, AKeyTheJobsRefuseEndsTheSeriesBeforeAnyCard) {
  SetKey("11.22.33.44.55.6");
  MakeStack(3, 300);
  CardSeries series(Window, 3);
  Run(series);
  EXPECT_EQ(series.State(), SeriesState::Done);
  EXPECT_EQ(series.Made(), 0);
  EXPECT_EQ(series.EndReason(), TMainWindow::KeyLengthMessage);
  EXPECT_EQ(Writes(), 0);
  EXPECT_TRUE(Untouched(0));
  EXPECT_EQ(series.SummaryText(), std::string("Серия прервана: ") + TMainWindow::KeyLengthMessage +
                                      ". Сделано карт: 0 из 3");
}

TEST_F(Series, TheWindowsObserverAndBoxesAreBackAfterwards) {
  MakeStack(1, 300);
  {
    CardSeries series(Window, 1);
    EXPECT_NE(Window.GetJobObserver(), &Seen);
    Run(series);
    EXPECT_TRUE(series.Complete());
    EXPECT_EQ(Seen.Ends.size(), 1u);  // passed on
  }
  EXPECT_EQ(Window.GetJobObserver(), &Seen);
  EXPECT_TRUE(Window.OutcomeBoxes);
}

// A facility the interface's 8 bits cut brings its question once, before the first card: OK
// makes every card of the series unasked; Cancel makes no series and touches no card. A
// single card after the series is asked again.
TEST_F(Series, ACutNumberIsAskedOnceForTheWholeSeries) {
  SetEntries(300, 345, "00.00.00.00.00.00.00.00");
  const auto questions = [this] {
    int n = 0;
    for (const RecordedMessage& m : Op.Messages)
      n += m.Text.rfind("На карту будет записан номер 044/", 0) == 0 ? 1 : 0;
    return n;
  };
  MakeStack(4, 300);
  {
    Op.Answers = {MsgAnswer::Cancel};
    CardSeries refused(Window, 3);
    EXPECT_FALSE(refused.Begin());
    EXPECT_EQ(questions(), 1);
  }
  EXPECT_EQ(Writes(), 0);
  EXPECT_TRUE(Untouched(0));

  Op.Clear();
  {
    CardSeries series(Window, 3);
    ASSERT_TRUE(series.Begin());
    Run(series);
    EXPECT_TRUE(series.Complete()) << series.EndReason() << " / " << series.PauseReason();
    ASSERT_EQ(series.Made(), 3);
    EXPECT_EQ(series.Cards()[2].Number, "044/00347");
  }
  EXPECT_EQ(questions(), 1);

  Op.Clear();
  Op.Answers = {MsgAnswer::Cancel};
  for (int i = 0; i < 3; ++i) {  // the operator puts the fourth card on
    Clock.Advance(400);
    Stack->Update();
  }
  Window.Button15Click();
  EXPECT_EQ(questions(), 1) << testing::PrintToString(Op.Texts());
}

}  // namespace
}  // namespace tarvik::test
