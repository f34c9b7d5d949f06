// The card test's report in Memo1, line by line, on the simulated reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

using Lines = std::vector<std::string>;

constexpr Key6 ForeignKey{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

std::string SectorLine(int sector, const std::string& text) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "*%3d: ", sector);
  return prefix + text;
}

// The report of a card whose every sector is in the transport configuration.
Lines TransportReport(const std::string& cardLine, int sectors) {
  Lines lines{"== Searching... ==", cardLine};
  for (int s = 0; s < sectors; ++s) lines.push_back(SectorLine(s, "Transport Key"));
  lines.push_back("== End reading ==");
  return lines;
}

class CardDump : public WindowTest {
 protected:
  const Lines& Dump() {
    Window.Button7Click();
    return Window.Memo1.Lines;
  }
};

// Each case on a reader of its own: a card placed after another is a new card, not one
// the last job left selected.
TEST(CardDumpShapes, FreshCardsOfEachShape) {
  struct Case {
    const char* Name;
    sim::MifareCard Card;
    std::string CardLine;
    int Sectors;
  };
  const Case cases[] = {
      {"1K", sim::MifareCard::Fresh1K({0x1A, 0x2B, 0x3C, 0x4D}),
       "Found Mifare Standard 4-byte UID card 1A2B3C4D", 16},
      {"4K", sim::MifareCard::Fresh4K({0x1A, 0x2B, 0x3C, 0x4D}),
       "Found Mifare Standard 4-byte UID card 1A2B3C4D", 40},
      {"7-byte UID", sim::MifareCard::Fresh1K({0x04, 0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6}),
       "Found Mifare Standard 7-byte UID card 04A1B2C3D4E5F6", 16},
      {"10-byte UID", sim::MifareCard::Fresh1K({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
       "Found unknown card with UID len 0A", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimWindow w;
    w.PlaceCard(c.Card);
    w.Window.Button7Click();
    const Lines& lines = w.Window.Memo1.Lines;
    EXPECT_EQ(lines, TransportReport(c.CardLine, c.Sectors));
    // Three columns for the sector number.
    EXPECT_EQ(lines[2], "*  0: Transport Key");
    EXPECT_EQ(lines[17], "* 15: Transport Key");
    EXPECT_TRUE(w.Op.Messages.empty());
  }
}

TEST_F(CardDump, CardsThatCannotBeDumped) {
  EXPECT_EQ(Dump(), Lines{"== No card =="});
  PlaceCard(sim::MifareCard::NonClassic({0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}));
  EXPECT_EQ(Dump(), Lines{"== Not MFStd card =="});
}

TEST_F(CardDump, TheMemoIsEmptyWhenTheWindowRepaints) {
  PlaceFresh1K();
  Window.Memo1.Lines = {"old report"};
  Op.Clear();
  Lines atRepaint{"not repainted"};
  Op.OnRepaint = [&] { atRepaint = Window.Memo1.Lines; };
  Dump();
  EXPECT_EQ(Op.Repaints, 1);
  EXPECT_EQ(atRepaint, Lines{});
}

// The kind of system card a sector holds, by sector and the key that opened it.
TEST(CardDumpKinds, SectorLinesNameTheKeysAndTheCards) {
  struct Case {
    const char* Name;
    std::function<void(SimWindow&)> Prepare;
    int Sector;
    const char* Text;
  };
  const Case cases[] = {
      {"work card",
       [](SimWindow& w) {
         w.MakeWorkSector(5, {0x0C, 0x01, 0x59});
       },
       5, "Рабочая карта"},
      {"system-reader init", [](SimWindow& w) { w.MakeWorkSector(5, MarkerBlock(3)); }, 5,
       "Инициализационная карта для Системных считывателей, Ячейка 3"},
      {"system key elsewhere", [](SimWindow& w) { w.MakeWorkSector(9, {}); }, 9, "Work Key"},
      {"system key in sector 0", [](SimWindow& w) { w.MakeWorkSector(0, {}); }, 0, "Work Key"},
      {"new-reader init cell 10", [](SimWindow& w) { w.SetBlock(4, MarkerBlock(10)); }, 1,
       "Инициализационная карта для Новых считывателей, Ячейка A"},
      {"marker outside sector 1", [](SimWindow& w) { w.SetBlock(8, MarkerBlock(1)); }, 2,
       "Transport Key"},
      {"programming card", [](SimWindow& w) { w.MakeProgrammingSector(); }, 1, "Programming Card"},
      {"programming key elsewhere",
       [](SimWindow& w) { w.SetTrailer(7, TestProgrammingKey, 0xDD, NoKey); }, 7,
       "Key Programming"},
      {"programming key in sector 0",
       [](SimWindow& w) { w.SetTrailer(0, TestProgrammingKey, 0xDD, NoKey); }, 0,
       "Key Programming"},
      {"D card", [](SimWindow& w) { w.MakeDSector(); }, 1, "D Card"},
      {"D key without signature", [](SimWindow& w) { w.MakeDSector(Block16{0x44}); }, 1, "Key D"},
      {"D key elsewhere", [](SimWindow& w) { w.SetTrailer(15, TestDKey, 0xDD, NoKey); }, 15,
       "Key D"},
      {"D key in sector 0", [](SimWindow& w) { w.SetTrailer(0, TestDKey, 0xDD, NoKey); }, 0,
       "Key D"},
      {"foreign key", [](SimWindow& w) { w.SetTrailer(6, ForeignKey, 0x69, ForeignKey); }, 6, "?"},
      {"foreign key in sector 0",
       [](SimWindow& w) { w.SetTrailer(0, ForeignKey, 0x69, ForeignKey); }, 0, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimWindow w;
    w.SetKey(TestSystemKeyText);
    w.SetWorkSector(5);
    w.PlaceFresh1K();
    c.Prepare(w);
    Lines expected = TransportReport("Found Mifare Standard 4-byte UID card 1A2B3C4D", 16);
    expected[2 + c.Sector] = SectorLine(c.Sector, c.Text);
    w.Window.Button7Click();
    EXPECT_EQ(w.Window.Memo1.Lines, expected);
  }
}

TEST_F(CardDump, ASystemKeyOfFFOpensEverySectorAsWorkKey) {
  SetKey("FF.FF.FF.FF.FF.FF    // Default Key");
  SetWorkSector(5);
  PlaceFresh1K();
  const Lines& lines = Dump();
  ASSERT_EQ(lines.size(), 19u);
  for (int s = 0; s < 16; ++s)
    EXPECT_EQ(lines[2 + s], SectorLine(s, s == 5 ? "Рабочая карта" : "Work Key"));
}

TEST_F(CardDump, AnAllZeroSystemKeyIsNeverTried) {
  SetWorkSector(5);
  PlaceFresh1K();
  MakeWorkSector(5, {0x0C});
  const Lines& lines = Dump();
  EXPECT_EQ(lines[2 + 5], SectorLine(5, "?"));
  EXPECT_EQ(lines[2 + 4], SectorLine(4, "Transport Key"));
}

TEST_F(CardDump, ACardLeavingTheFieldEndsEveryLaterLineInAQuestionMark) {
  PlaceFresh1K();
  Reader.Inject({sim::FaultKind::CardGoneAfter, 12});
  const Lines& lines = Dump();
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[2], SectorLine(0, "Transport Key"));
  EXPECT_EQ(lines[17], SectorLine(15, "?"));
  EXPECT_EQ(lines[18], "== End reading ==");
  // Once a line fails, no later line succeeds.
  bool gone = false;
  for (int s = 0; s < 16; ++s) {
    const bool failed = lines[2 + s] == SectorLine(s, "?");
    EXPECT_FALSE(gone && !failed) << lines[2 + s];
    gone = gone || failed;
  }
}

// The dump only reads: a refused key is reported and the dump goes on.
TEST_F(CardDump, ARefusedKeyDoesNotStopTheDump) {
  PlaceFresh1K();
  SetKey("12.34");
  const auto before = Memory();
  EXPECT_EQ(Dump().size(), 19u);
  EXPECT_EQ(Op.Texts(), Lines{TMainWindow::KeyLengthMessage});
  EXPECT_EQ(Memory(), before);
}

// A job leaves its card selected; the dump's first read finds out that another card lies
// on the reader now, so that the select after it takes the new one.
TEST_F(CardDump, ACardSwappedSinceTheLastJobIsSelectedAfresh) {
  SetKey(TestSystemKeyText);  // refused by the new card, whose wake-up then fails
  PlaceFresh1K();
  Window.Button2Click();
  ASSERT_EQ(Lib.Card.Present, 1);
  PlaceFresh1K({0x05, 0x06, 0x07, 0x08});
  EXPECT_EQ(Dump(), TransportReport("Found Mifare Standard 4-byte UID card 05060708", 16));
  EXPECT_TRUE(Window.DumpComplete());
}

// A dump that could not read the card to its end says so to its caller (the command line
// exits 1); a sector that no key opens is a finding, not a failure.
TEST_F(CardDump, ADumpCutShortIsNotComplete) {
  Dump();
  EXPECT_FALSE(Window.DumpComplete()) << "no card";

  PlaceFresh1K();
  SetTrailer(5, ForeignKey, 0x69, ForeignKey);
  Dump();
  EXPECT_TRUE(Window.DumpComplete());

  Reader.Inject({sim::FaultKind::CardGoneAfter, 12});
  Dump();
  EXPECT_FALSE(Window.DumpComplete()) << "card gone";

  PlaceFresh1K();
  Op.OnRepaint = [this] { Bus.Detach(1); };  // the reader goes as the dump starts
  Dump();
  EXPECT_FALSE(Window.DumpComplete()) << "reader lost";
}

// The card stays selected: a second dump needs no new select.
TEST_F(CardDump, TheCardIsNotReleased) {
  PlaceFresh1K();
  const size_t mark = LogMark();
  Dump();
  EXPECT_EQ(CountSince(mark, cmd::Release), 0);
  EXPECT_EQ(Lib.Card.Present, 1);
}

}  // namespace
}  // namespace tarvik::test
