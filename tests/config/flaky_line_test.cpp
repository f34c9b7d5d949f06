// The card jobs on a line that fails now and then: reads answered with an error status or
// with a bare success and no data, a card taken away before the read-back, a trailer that
// takes its keys but not its access bits, a reader that stops answering. No job writes a
// service card it must not write, names a kind it did not read, or says "OK" about a card
// that does not read back as made.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

constexpr uint8_t Sector = 3;
constexpr int NumberBlockNo = 12;

enum class Job { Check, Create, ProgrammingCard, InitNew, InitSystem, DCard };

void RunJob(TMainWindow& w, Job job) {
  switch (job) {
    case Job::Check:
      return w.Button2Click();
    case Job::Create:
      return w.Button15Click();
    case Job::ProgrammingCard:
      return w.Button14Click();
    case Job::InitNew:
      return w.Button9Click(w.Button9);
    case Job::InitSystem:
      return w.Button9Click(w.Button5);
    case Job::DCard:
      return w.Button8Click();
  }
}

using Step = std::function<void(SimWindow&)>;

// --- cards ---
const Step Fresh = [](SimWindow&) {};
const Step ProgrammingCard = [](SimWindow& w) { w.MakeProgrammingSector({0x01, 0x02}); };
const Step DCard = [](SimWindow& w) { w.MakeDSector(); };
const Step NewReaderInit = [](SimWindow& w) { w.SetBlock(4, MarkerBlock(0)); };
const Step WorkCard = [](SimWindow& w) { w.MakeWorkSector(Sector, {0x0C, 0x01, 0x59}); };
// Access bytes FF 0F 00: key A writes the keys but never the access bits.
Step FixedAccessBits(uint8_t sector) {
  return [sector](SimWindow& w) {
    w.SetTrailer(sector, TransportKey, 0x69, TransportKey, {0xFF, 0x0F, 0x00});
  };
}

// --- faults ---
const Step None = [](SimWindow&) {};
// Reads of `block` (any block: -1) answered with a bare status frame: every `every`th one,
// `count` of them.
Step Reads(uint8_t status, int block, int count, int every = 1) {
  return [=](SimWindow& w) {
    w.Reader.Inject({sim::FaultKind::HollowRead, count, status, block, every});
  };
}
const Step GoneAfterWrite = [](SimWindow& w) {
  w.Reader.OnBlockWritten = [&w] { w.Reader.RemoveCard(); };
};
const Step Silent = [](SimWindow& w) { w.Reader.Inject({sim::FaultKind::Silent}); };
const Step SilentAfterWrite = [](SimWindow& w) {
  w.Reader.OnBlockWritten = [&w] { w.Reader.Inject({sim::FaultKind::Silent}); };
};

struct Case {
  const char* Name;
  Step Card;
  Step Fault;
  Job Run;
  std::vector<std::string> Says;  // every message box, in order
  bool Changes;                   // whether the card's memory changes
  const char* Panel = nullptr;    // panel 1 at the end, when it matters
  const char* Key = TestSystemKeyText;
};

const std::string SilentUntouched = std::string(ReaderSilentText) + ": " + CardLeftUntouchedText;
const std::string SilentUnchecked = std::string(ReaderSilentText) + ": " + CardLeftUncheckedText;
const std::string GoneUnchecked =
    std::string("Ошибка записи\n") + CardLeftText + ": " + CardLeftUncheckedText;
const std::string NewReaderText = "Инициализационная карта для новых считывателей, Ячейка 0";
const char* const ProgrammingWarning = "!!! Это карта программирования !!!";
const char* const DWarning = "!!! Это карта D !!!";

const Case Cases[] = {
    // Sector 1 opened and its block 4 did not read: not a card without a service sector.
    {"programming card, create, block 4 never reads (status 6)",
     ProgrammingCard,
     Reads(6, 4, 100),
     Job::Create,
     {ReadErrorText},
     false,
     ReadErrorText},
    {"programming card, init card for system readers, block 4 never reads (status 0)",
     ProgrammingCard,
     Reads(0, 4, 100),
     Job::InitSystem,
     {ReadErrorText},
     false},
    {"D card, create, block 4 never reads (status 85)",
     DCard,
     Reads(85, 4, 100),
     Job::Create,
     {ReadErrorText},
     false},
    {"D card, create, block 4 fails twice (status 6)",
     DCard,
     Reads(6, 4, 2),
     Job::Create,
     {ReadErrorText},
     false},
    {"D card, programming card, block 4 never reads (status 0)",
     DCard,
     Reads(0, 4, 100),
     Job::ProgrammingCard,
     {ReadErrorText},
     false},
    {"programming card, D card, block 4 never reads (status 6)",
     ProgrammingCard,
     Reads(6, 4, 100),
     Job::DCard,
     {ReadErrorText},
     false},
    {"programming card, init card for new readers, block 4 never reads (status 85)",
     ProgrammingCard,
     Reads(85, 4, 100),
     Job::InitNew,
     {ReadErrorText},
     false},
    {"programming card, check, block 4 never reads (status 0)",
     ProgrammingCard,
     Reads(0, 4, 100),
     Job::Check,
     {ReadErrorText},
     false,
     ReadErrorText},
    {"D card, check, block 4 never reads (status 6)",
     DCard,
     Reads(6, 4, 100),
     Job::Check,
     {ReadErrorText},
     false,
     ReadErrorText},
    {"new-reader initialization card, check, block 4 never reads (status 85)",
     NewReaderInit,
     Reads(85, 4, 100),
     Job::Check,
     {ReadErrorText},
     false,
     ReadErrorText},
    {"work card, check, its number block never reads (status 6)",
     WorkCard,
     Reads(6, NumberBlockNo, 100),
     Job::Check,
     {ReadErrorText},
     false,
     ReadErrorText},
    // One failed read is a passing fault: read once more, the card is what it is.
    {"programming card, create, one read of block 4 fails (status 6)",
     ProgrammingCard,
     Reads(6, 4, 1),
     Job::Create,
     {ProgrammingWarning},
     false,
     "Programming card"},
    {"D card, init card for new readers, one read of block 4 fails (status 0)",
     DCard,
     Reads(0, 4, 1),
     Job::InitNew,
     {DWarning},
     false,
     "D card"},
    {"new-reader initialization card, check, one read of block 4 fails (status 85)",
     NewReaderInit,
     Reads(85, 4, 1),
     Job::Check,
     {},
     false,
     NewReaderText.c_str()},
    {"work card, check, one read of its number block fails (status 6)",
     WorkCard,
     Reads(6, NumberBlockNo, 1),
     Job::Check,
     {},
     false,
     "Рабочая карта 12:345"},
    // The sweep's line: every second read answered with a bare status.
    {"fresh card, create, every 2nd read status 0",
     Fresh,
     Reads(0, -1, 1000, 2),
     Job::Create,
     {"OK"},
     true,
     "Рабочая карта 12:345"},
    {"fresh card, create, every 2nd read status 85",
     Fresh,
     Reads(85, -1, 1000, 2),
     Job::Create,
     {"OK"},
     true,
     "Рабочая карта 12:345"},
    {"programming card, create, every 2nd read status 0",
     ProgrammingCard,
     Reads(0, -1, 1000, 2),
     Job::Create,
     {ProgrammingWarning},
     false},
    {"D card, init card for system readers, every 2nd read status 85",
     DCard,
     Reads(85, -1, 1000, 2),
     Job::InitSystem,
     {DWarning},
     false},
    {"fresh card, programming card, every 2nd read status 6",
     Fresh,
     Reads(6, -1, 1000, 2),
     Job::ProgrammingCard,
     {"OK"},
     true,
     "Programming card"},
    {"new-reader initialization card, check, every 2nd read status 0",
     NewReaderInit,
     Reads(0, -1, 1000, 2),
     Job::Check,
     {},
     false,
     NewReaderText.c_str()},
    // Taken away after the last write: written, but not confirmed.
    {"work card, create, card gone before the read-back",
     WorkCard,
     GoneAfterWrite,
     Job::Create,
     {GoneUnchecked},
     true},
    // The trailer took the keys but kept its access bits and 0x69.
    {"create on a trailer key A cannot change",
     FixedAccessBits(Sector),
     None,
     Job::Create,
     {"Ошибка записи"},
     true},
    {"init card for system readers on a trailer key A cannot change",
     FixedAccessBits(Sector),
     None,
     Job::InitSystem,
     {"Ошибка записи"},
     true},
    {"programming card on a trailer key A cannot change",
     FixedAccessBits(1),
     None,
     Job::ProgrammingCard,
     {"Ошибка записи"},
     true},
    {"D card on a trailer key A cannot change",
     FixedAccessBits(1),
     None,
     Job::DCard,
     {"Ошибка записи"},
     true},
    // The key the hint suggests for a new reader is the transport key's bytes.
    {"init card for new readers made with the key FF.FF.FF.FF.FF.FF",
     Fresh,
     None,
     Job::InitNew,
     {"OK"},
     true,
     nullptr,
     "FF.FF.FF.FF.FF.FF"},
    {"work card, check, the reader falls silent",
     WorkCard,
     Silent,
     Job::Check,
     {ReaderSilentText},
     false},
    {"fresh card, create, the reader falls silent",
     Fresh,
     Silent,
     Job::Create,
     {SilentUntouched},
     false},
    {"fresh card, create, the reader falls silent after the first write",
     Fresh,
     SilentAfterWrite,
     Job::Create,
     {SilentUnchecked},
     true},
};

TEST(FlakyLine, NoCardIsWrittenNamedOrConfirmedBeyondWhatWasRead) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.Name);
    SimWindow w;
    w.SetKey(c.Key);
    w.SetWorkSector(Sector);
    w.SetEntries(12, 345, "00.00.00.00.00.00.00.00");
    w.PlaceFresh1K();
    c.Card(w);
    const std::vector<uint8_t> before = w.Memory();
    c.Fault(w);

    RunJob(w.Window, c.Run);

    EXPECT_EQ(w.Op.Texts(), c.Says);
    if (w.Reader.Card() != nullptr) {
      EXPECT_EQ(w.Memory() != before, c.Changes);
    }
    if (c.Panel) {
      EXPECT_EQ(w.Panel1(), c.Panel);
    }
    if (c.Run != Job::Check) {
      const bool ok = c.Says == std::vector<std::string>{"OK"};
      EXPECT_EQ(w.Window.LastJob().Outcome.Result == JobResult::Done, ok);
      EXPECT_EQ(w.Window.LastJob().Wrote, c.Changes);
    }
  }
}

// The reader falls silent during a job: its fifth unanswered command shows "Lost reader"
// and a search that finds nothing, and the job still says that the reader stopped answering,
// not that none was found. The next job, which finds no reader from the start, says that.
TEST(FlakyLine, AReaderSilentBeforeAndAfterLostReaderIsSaidSo) {
  SimWindow w;
  w.SetKey(TestSystemKeyText);
  w.SetWorkSector(Sector);
  w.PlaceFresh1K();
  w.Reader.Inject({sim::FaultKind::Silent});

  w.Window.Button15Click();
  EXPECT_EQ(w.Op.Texts(), std::vector<std::string>{SilentUntouched});
  EXPECT_EQ(w.Window.LastJob().Outcome.Result, JobResult::Refused);
  const std::vector<std::string> panel0 = w.Op.PanelTexts(0);
  EXPECT_NE(std::find(panel0.begin(), panel0.end(), "Lost reader"), panel0.end());
  EXPECT_EQ(panel0.back(), "No reader");

  w.Op.Clear();
  w.Window.Button15Click();
  EXPECT_EQ(w.Op.Texts(), std::vector<std::string>{ReaderMissingText});
}

}  // namespace
}  // namespace tarvik::test
