// Identification of the card on the reader: result, status panel 1 and IdentState for
// every kind of card, laid out as the system writes them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

// Runs identification on a simulated reader and compares three outcomes at once: the returned
// code, the text of panel 1 and IdentState. The parameterized test collects the settings first,
// then places a fresh 1K card and lets the case alter it, so a row describes just its difference
// from a fresh card. Two further tests cover the sequence of texts on panel 1 and a second
// identification after the card has been taken away.
constexpr Key6 ForeignKey{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};

// Rows are filled by position, so the order of the fields matters. Result and State vary
// independently: code 4 comes with state 1 for a fresh card and with state 2 for an initialization
// card of cell 0.
struct IdentifyCase {
  // Also becomes part of the gtest test name, so it has to be unique and made of letters and
  // digits.
  const char* Name;
  int WorkSector;
  std::function<void(SimWindow&)> Prepare;  // null: no card on the reader
  uint8_t Result;
  const char* Panel;
  uint8_t State;
};
// Names the case in test listings (the default prints its bytes, addresses included).
void PrintTo(const IdentifyCase& c, std::ostream* os) { *os << c.Name; }

class Identify : public WindowTest, public testing::WithParamInterface<IdentifyCase> {};

TEST_P(Identify, ResultPanelAndState) {
  const IdentifyCase& c = GetParam();
  SetKey(TestSystemKeyText);
  SetWorkSector(c.WorkSector);
  ASSERT_FALSE(Window.CollectSettings());
  if (c.Prepare) {
    PlaceFresh1K();
    c.Prepare(*this);
  }
  // No case expects 9, so a row passes only if IdentifyCard writes the state itself, even where
  // the answer is 0.
  Window.IdentState = 9;

  EXPECT_EQ(Window.IdentifyCard(), c.Result);
  EXPECT_EQ(Panel1(), c.Panel);
  EXPECT_EQ(Window.IdentState, c.State);
  EXPECT_TRUE(Op.Messages.empty());
  if (c.Prepare) {
    EXPECT_EQ(Lib.Card.EnabledSlots, DefaultSlotMask);
  }
}

// An empty function, not a null one: the card is placed and stays as it is.
const auto Fresh = [](SimWindow&) {};

INSTANTIATE_TEST_SUITE_P(
    Cards, Identify,
    testing::Values(
        IdentifyCase{"NoCard", 3, nullptr, 0, "Нет карты", 0},
        IdentifyCase{"FreshCard", 3, Fresh, 4, "Clean card", 1},
        IdentifyCase{"NewReaderInitCellZero", 1,
                     [](SimWindow& w) { w.SetBlock(4, MarkerBlock(0)); }, 4,
                     "Инициализационная карта для новых считывателей, Ячейка 0", 2},
        IdentifyCase{"NewReaderInitCellZeroOtherSector", 3,
                     [](SimWindow& w) { w.SetBlock(4, MarkerBlock(0)); }, 4,
                     "Инициализационная карта для новых считывателей, Ячейка 0", 2},
        IdentifyCase{"NewReaderInitOtherCell", 3,
                     [](SimWindow& w) { w.SetBlock(4, MarkerBlock(0x0B)); }, 4, "Clean card", 1},
        IdentifyCase{"NewReaderInitOverWorkCard", 3,
                     [](SimWindow& w) {
                       // Both marks are on one card. The work sector decides code and text, while
                       // state 2 from the initialization block remains. The number bytes read as
                       // 0x0C = 12 and 0x0159 = 345.
                       w.SetBlock(4, MarkerBlock(0));
                       w.MakeWorkSector(3, {0x0C, 0x01, 0x59});
                     },
                     2, "Рабочая карта 12:345", 2},
        IdentifyCase{"SystemReaderInit", 3,
                     [](SimWindow& w) { w.MakeWorkSector(3, MarkerBlock(0x0A)); }, 2,
                     "Инициализационная карта для Системных считывателей, Ячейка A", 1},
        IdentifyCase{"ProgrammingCard", 3,
                     [](SimWindow& w) {
                       // Sector 3 holds a work number as well, yet code 5 is expected: the
                       // programming sector takes precedence.
                       w.MakeProgrammingSector();
                       w.MakeWorkSector(3, {0x0C, 0x01, 0x59});
                     },
                     5, "Programming card", 0},
        IdentifyCase{"DCard", 3, [](SimWindow& w) { w.MakeDSector(); }, 6, "D card", 0},
        IdentifyCase{"DKeyWithoutSignature", 3, [](SimWindow& w) { w.MakeDSector(Block16{0x44}); },
                     6, "Unknown card", 0},
        IdentifyCase{"WorkSectorUnderForeignKey", 3,
                     [](SimWindow& w) { w.SetTrailer(3, ForeignKey, 0x69, ForeignKey); }, 0,
                     "Unknown card", 1},
        IdentifyCase{"WorkSectorUnderForeignKeyAfterInitBlock", 3,
                     [](SimWindow& w) {
                       // With the work sector closed the code is 0, but the text and state 2 of
                       // the initialization block stay; without that block the same trailer gives
                       // state 1.
                       w.SetBlock(4, MarkerBlock(0));
                       w.SetTrailer(3, ForeignKey, 0x69, ForeignKey);
                     },
                     0, "Инициализационная карта для новых считывателей, Ячейка 0", 2},
        IdentifyCase{"WorkSectorUnderProgrammingKey", 3,
                     [](SimWindow& w) { w.SetTrailer(3, TestProgrammingKey, 0xDD, NoKey); }, 0,
                     "Unknown card", 1},
        IdentifyCase{"WorkSectorZeroIsBlockOne", 0,
                     [](SimWindow& w) {
                       w.MakeWorkSector(0, {0x00, 0x00, 0x07});
                     },
                     2, "Рабочая карта 0:7", 1}),
    [](const testing::TestParamInfo<IdentifyCase>& p) { return std::string(p.param.Name); });

// A new-reader initialization card shows its own text before the work sector decides.
TEST_F(WindowTest, IdentifyNamesEachStageInPanelOne) {
  SetWorkSector(3);
  ASSERT_FALSE(Window.CollectSettings());
  PlaceFresh1K();
  SetBlock(4, MarkerBlock(0x0B));
  Window.IdentifyCard();
  // Compares the whole history of the panel, so a missing, extra or reordered text fails even when
  // the last one is right.
  EXPECT_EQ(Op.PanelTexts(1),
            (std::vector<std::string>{"Нет карты", "Unknown card",
                                      "Инициализационная карта для новых считывателей, Ячейка B",
                                      "Clean card"}));
}

// A card left selected by the last job and gone since is noticed by the probe: the next
// identification selects afresh.
TEST_F(WindowTest, IdentifyNoticesThatTheLastCardHasGone) {
  SetKey(TestSystemKeyText);
  SetWorkSector(3);
  ASSERT_FALSE(Window.CollectSettings());
  PlaceFresh1K();
  ASSERT_EQ(Window.IdentifyCard(), 4);
  ASSERT_EQ(Lib.Card.Present, 1);

  RemoveCard();
  EXPECT_EQ(Window.IdentifyCard(), 0);
  EXPECT_EQ(Panel1(), "Нет карты");
  EXPECT_EQ(Lib.Card.Present, 0);

  // This UID starts with 0x77, so the check of Uid[0] below shows that the second card was really
  // selected.
  PlaceFresh1K({0x77, 0x66, 0x55, 0x44});
  MakeWorkSector(3, {0x00, 0x00, 0x05});
  EXPECT_EQ(Window.IdentifyCard(), 2);
  EXPECT_EQ(Lib.Card.Uid[0], 0x77);
  EXPECT_EQ(Panel1(), "Рабочая карта 0:5");
}

}  // namespace
}  // namespace tarvik::test
