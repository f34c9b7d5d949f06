// The writing jobs' common sequence: which key texts they write with, what the observer is
// asked and told, and that "OK" is only said about a card that reads back as written.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

using form::MsgKind;
using Texts = std::vector<std::string>;

constexpr uint8_t Sector = 3;
constexpr int NumberBlockNo = 12;

struct WritingJob {
  const char* Name;
  std::function<void(TMainWindow&)> Run;
};

const WritingJob Jobs[] = {
    {"create", [](TMainWindow& w) { w.Button15Click(); }},
    {"delete", [](TMainWindow& w) { w.Button3Click(); }},
    {"programming card", [](TMainWindow& w) { w.Button14Click(); }},
    {"init card, new reader", [](TMainWindow& w) { w.Button9Click(w.Button9); }},
    {"init card, system reader", [](TMainWindow& w) { w.Button9Click(w.Button5); }},
    {"D card", [](TMainWindow& w) { w.Button8Click(); }},
};

std::string KeyText(const Key6& k) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X.%02X.%02X.%02X.%02X.%02X", k[0], k[1], k[2], k[3], k[4],
                k[5]);
  return text;
}

TEST(KeyTextIsExact, SixPairsAndNothingButSeparatorsAndTheComment) {
  const struct {
    const char* text;
    bool exact;
  } cases[] = {
      {"00.00.00.00.00.00    // No Key", true},
      {"FF.FF.FF.FF.FF.FF    // Default Key", true},
      {"A0.A1.A2.A3.A4.A5     // Belvik default Key", true},
      {"FFFFFFFFFFFF", true},
      {"ff ff ff ff ff ff", true},
      {" A1-B2,C3.D4\r\nE5 F6 ", true},
      {"11.22.33.44.55.6", false},      // a lone digit at the end
      {"A1B2C3D4E5F", false},           // eleven digits
      {"11.22.33.44.55.66.77", false},  // a seventh byte
      {"1.2.3.4.5.6", true},            // one digit a byte
      {"1.2.3.4.5.66", false},          // a lone digit among pairs
      {"11:22:33:44:55:66", true},      // as `tarvik keys set` takes it
      {"11\t22\t33\t44\t55\t66", true},
      {"112.233.445.566", false},  // groups of three digits
      {"A1.B2.C3.D4.E5", false},
      {"A1.B2.C3.D4.E5.F6 x", false},
      {"A1.B2.C3.D4.E5.F6 / comment", false},
      {"A1.B2.C3.D4.E5 // F6", false},
      {"A1.B2.C3.D4.E5.F\xD0\x96", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyTextIsExact(c.text), c.exact) << c.text;
}

class CardJobs : public WindowTest {
 protected:
  CardJobs() {
    SetKey(TestSystemKeyText);
    SetWorkSector(Sector);
  }
  void PlaceWorkCard(const Block16& number = {0x0C, 0x01, 0x59}) {
    PlaceFresh1K();
    MakeWorkSector(Sector, number);
  }
};

// A key the lenient parse makes six bytes of, or one that would pass a work card for a
// service card: every writing job refuses it with an error box, and the reader hears no
// write command.
TEST_F(CardJobs, KeysNobodyMeantWriteNothing) {
  const struct {
    std::string key;
    const char* says;
  } keys[] = {
      {"11.22.33.44.55.6", "Ключ должен иметь длину 6 байт!"},
      {"A1B2C3D4E5F", "Ключ должен иметь длину 6 байт!"},
      {"11.22.33.44.55.66.77", "Ключ должен иметь длину 6 байт!"},
      {"1.2.3.4.5.66", "Ключ должен иметь длину 6 байт!\n6 байт по две шестнадцатеричные"},
      {KeyText(TestProgrammingKey), "Ключ Системы совпадает с ключом программирования!"},
      {KeyText(TestDKey) + "    // D", "Ключ Системы совпадает с ключом D!"},
  };
  for (const auto& k : keys) {
    for (const WritingJob& job : Jobs) {
      SCOPED_TRACE(k.key + ", " + job.Name);
      Op.Clear();
      PlaceWorkCard();
      SetKey(k.key);
      const auto before = Memory();
      const size_t mark = LogMark();

      job.Run(Window);

      ASSERT_EQ(Op.Messages.size(), 1u);
      EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Error);
      EXPECT_EQ(Op.Messages[0].Text.substr(0, std::string(k.says).size()), k.says);
      EXPECT_EQ(CountSince(mark, cmd::Write), 0);
      EXPECT_EQ(Memory(), before);
      EXPECT_EQ(Window.LastJob().Outcome.Result, JobResult::Refused);
    }
  }
}

TEST_F(CardJobs, ReadingJobsKeepTheLenientKey) {
  PlaceFresh1K();
  MakeWorkSector(Sector, {0x0C, 0x01, 0x59}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
  SetKey("11.22.33.44.55.66.77");
  Window.Button2Click();
  EXPECT_TRUE(Op.Messages.empty());
  EXPECT_EQ(Panel1(), "Рабочая карта 12:345");
}

// What the issued-cards register will see through the two points.
class Recorder final : public JobObserver {
 public:
  explicit Recorder(SimWindow& w) : w_(w) {}
  bool AboutToWrite(const JobStart& start, std::string& reason) override {
    Starts.push_back(start);
    WritesBefore = w_.CountSince(0, cmd::Write);
    reason = Refusal;
    return Refusal.empty();
  }
  void Finished(const JobEnd& end) override { Ends.push_back(end); }

  std::string Refusal;
  std::vector<JobStart> Starts;
  std::vector<JobEnd> Ends;
  int WritesBefore = -1;

 private:
  SimWindow& w_;
};

TEST_F(CardJobs, TheObserverIsAskedOnceBeforeTheFirstWriteAndToldTheOutcome) {
  Recorder rec(*this);
  Window.SetJobObserver(&rec);
  SetEntries(12, 345, "00.00.00.00.00.00.00.00");
  PlaceFresh1K();

  Window.Button15Click();

  ASSERT_EQ(rec.Starts.size(), 1u);
  EXPECT_EQ(rec.WritesBefore, 0);
  const JobStart& start = rec.Starts[0];
  EXPECT_EQ(start.Kind, JobKind::CreateWorkCard);
  EXPECT_EQ(start.Before.Kind, SlotTransport);
  EXPECT_EQ(start.Before.Uid, "1A2B3C4D");
  EXPECT_EQ(start.Before.WorkSector, Sector);
  EXPECT_TRUE(start.Number.Present);
  EXPECT_EQ(start.Number.Facility, 12);
  EXPECT_EQ(start.Number.Code, 345);
  EXPECT_EQ(start.Number.NumberText, "012/00345");
  EXPECT_EQ(start.Number.Block, (Block16{0x0C, 0x01, 0x59}));

  ASSERT_EQ(rec.Ends.size(), 1u);
  const JobEnd& end = rec.Ends[0];
  EXPECT_EQ(end.Outcome.Result, JobResult::Done);
  EXPECT_EQ(end.Outcome.Message, "OK");
  EXPECT_TRUE(end.Wrote);
  EXPECT_TRUE(end.Closed);
  EXPECT_EQ(end.After.Kind, SlotSystemKeyA);
  EXPECT_EQ(end.After.NumberText, "012/00345");
  EXPECT_EQ(end.After.Facility, 12);
  EXPECT_EQ(end.After.Code, 345);

  // Delete: the number the card held comes in the card as it was before.
  rec.Starts.clear();
  rec.Ends.clear();
  Window.Button3Click();
  ASSERT_EQ(rec.Ends.size(), 1u);
  EXPECT_EQ(rec.Ends[0].Kind, JobKind::DeleteCard);
  EXPECT_TRUE(rec.Ends[0].Before.HasNumber);
  EXPECT_EQ(rec.Ends[0].Before.NumberText, "012/00345");
  EXPECT_EQ(rec.Ends[0].After.Kind, SlotTransport);
  EXPECT_FALSE(rec.Ends[0].After.HasNumber);
}

TEST_F(CardJobs, AnObserverThatSaysNoStopsEveryJobBeforeItsFirstWrite) {
  Recorder rec(*this);
  rec.Refusal = "Журнал выданных карт недоступен";
  Window.SetJobObserver(&rec);
  for (const WritingJob& job : Jobs) {
    SCOPED_TRACE(job.Name);
    Op.Clear();
    rec.Ends.clear();
    PlaceWorkCard();
    const auto before = Memory();
    const size_t mark = LogMark();

    job.Run(Window);

    EXPECT_EQ(Op.Texts(), Texts{rec.Refusal});
    EXPECT_EQ(Op.Messages[0].Kind, MsgKind::Error);
    EXPECT_EQ(CountSince(mark, cmd::Write), 0);
    EXPECT_EQ(Memory(), before);
    ASSERT_EQ(rec.Ends.size(), 1u);
    EXPECT_EQ(rec.Ends[0].Outcome.Result, JobResult::Refused);
    EXPECT_FALSE(rec.Ends[0].Wrote);
    EXPECT_EQ(Window.CSpinEdit4.Value(), 0);
  }
}

// A reader that acknowledges a write (status 0 or 85) without making it: each job's key
// write goes nowhere, and the card read back gives the job away.
TEST_F(CardJobs, AWriteAcknowledgedButNotMadeIsAWriteError) {
  const struct {
    const char* name;
    std::function<void()> prepare;
    int block;
    std::function<void(TMainWindow&)> run;
  } cases[] = {
      {"create on a work card", [&] { PlaceWorkCard({0x01}); }, NumberBlockNo,
       [](TMainWindow& w) { w.Button15Click(); }},
      {"create on a clean card, trailer", [&] { PlaceFresh1K(); }, TrailerBlock(Sector),
       [](TMainWindow& w) { w.Button15Click(); }},
      {"delete a work card", [&] { PlaceWorkCard(); }, NumberBlockNo,
       [](TMainWindow& w) { w.Button3Click(); }},
      {"delete a clean card",
       [&] {
         PlaceFresh1K();
         SetBlock(NumberBlockNo, {0x77});
       },
       NumberBlockNo, [](TMainWindow& w) { w.Button3Click(); }},
      {"delete a D card",
       [&] {
         PlaceFresh1K();
         MakeDSector();
       },
       4, [](TMainWindow& w) { w.Button3Click(); }},
      {"programming card", [&] { PlaceFresh1K(); }, 4, [](TMainWindow& w) { w.Button14Click(); }},
      {"init card, new reader", [&] { PlaceFresh1K(); }, 4,
       [](TMainWindow& w) { w.Button9Click(w.Button9); }},
      {"init card, system reader", [&] { PlaceWorkCard(); }, NumberBlockNo,
       [](TMainWindow& w) { w.Button9Click(w.Button5); }},
      {"D card", [&] { PlaceFresh1K(); }, 4, [](TMainWindow& w) { w.Button8Click(); }},
      // Second data blocks, which the closing identification does not read.
      {"programming card, template", [&] { PlaceFresh1K(); }, 5,
       [](TMainWindow& w) { w.Button14Click(); }},
      {"D card, second block", [&] { PlaceFresh1K(); }, 5,
       [](TMainWindow& w) { w.Button8Click(); }},
      {"delete a D card, second block",
       [&] {
         PlaceFresh1K();
         MakeDSector();
       },
       5, [](TMainWindow& w) { w.Button3Click(); }},
      {"delete a clean card, second block",
       [&] {
         PlaceFresh1K();
         SetBlock(NumberBlockNo + 1, {0x77});
       },
       NumberBlockNo + 1, [](TMainWindow& w) { w.Button3Click(); }},
  };
  for (uint8_t status : {uint8_t{0}, uint8_t{85}}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", status " + std::to_string(status));
      Op.Clear();
      Reader.ClearFaults();
      SetEntries(1, 2, "");
      c.prepare();
      Reader.Inject({sim::FaultKind::HollowWrite, 1, status, c.block});

      c.run(Window);

      EXPECT_EQ(Op.Texts(), Texts{"Ошибка записи"});
      EXPECT_EQ(Window.LastJob().Outcome.Result, JobResult::Failed);
      EXPECT_EQ(Window.CSpinEdit4.Value(), 2) << "the code advanced for a card never written";
      EXPECT_EQ(Window.CSpinEdit9.Value(), 0);
    }
  }
}

// A read answered with a bare success status carries no block: the reply of the read before
// (here block 4, which would show as 4:8) must not pass for the number block, neither at
// the read nor at the one more it gets.
TEST_F(CardJobs, AReadWithoutItsSixteenBytesFails) {
  for (uint8_t status : {uint8_t{0}, uint8_t{85}}) {
    SCOPED_TRACE(int{status});
    PlaceWorkCard();
    SetBlock(4, {0x04, 0x00, 0x08});
    Reader.Inject({sim::FaultKind::HollowRead, 2, status, NumberBlockNo});
    Window.Button2Click();
    EXPECT_EQ(Panel1(), ReadErrorText);
    EXPECT_FALSE(Window.LastIdentified().HasNumber);
    EXPECT_EQ(Window.edNumber.Text, "");
  }
}

// The card leaves the field after every possible number of card commands: a job that
// wrote nothing never ends quietly, and none says "OK" about a card it did not write.
TEST_F(CardJobs, ACardTakenAwayAtAnyPointIsNeverReportedWritten) {
  for (const WritingJob& job : Jobs) {
    for (int n = 0; n < 40; ++n) {
      SCOPED_TRACE(std::string(job.Name) + ", card gone after " + std::to_string(n));
      Op.Clear();
      Reader.ClearFaults();
      PlaceFresh1K();
      Reader.Inject({sim::FaultKind::CardGoneAfter, n});
      int written = 0;
      Reader.OnBlockWritten = [&written] { ++written; };

      job.Run(Window);

      const JobResult result = Window.LastJob().Outcome.Result;
      if (written == 0) {
        EXPECT_NE(result, JobResult::Done);
        ASSERT_FALSE(Op.Messages.empty()) << "nothing written and nothing said";
        EXPECT_EQ(Op.Messages.back().Kind, MsgKind::Error);
      }
      if (result == JobResult::Done) {
        EXPECT_NE(Op.Texts(), Texts{"Ошибка записи"});
      }
      // A card that was on the reader when the job began and is gone at its end is named as
      // taken away, with what the job left on it.
      const JobEnd& end = Window.LastJob();
      if (result != JobResult::Done && !end.Before.Uid.empty() && end.Closed &&
          end.After.Uid.empty() && !Op.Messages.empty()) {
        const std::string& said = Op.Messages.back().Text;
        EXPECT_NE(said.find("Карта убрана со считывателя"), std::string::npos) << said;
        if (written > 0) {
          EXPECT_NE(said.find("запись не проверена"), std::string::npos) << said;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tarvik::test
