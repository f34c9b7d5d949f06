// Making and loading programming cards against the simulated reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "support/ScopedEnv.h"
#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

constexpr Block16 Zero{};

Block16 B(std::initializer_list<int> bytes) {
  Block16 b{};
  size_t i = 0;
  for (int v : bytes) b[i++] = static_cast<uint8_t>(v);
  return b;
}

// Access bytes that make block 5 read-only (data block 1: C1C2C3 = 010), the rest as in
// the transport configuration.
constexpr std::array<uint8_t, 3> Block5ReadOnly{0xDF, 0x07, 0x82};

// The whole card but the listed blocks must be as it was.
void ExpectOnly(SimWindow& w, const std::vector<uint8_t>& before,
                const std::vector<std::pair<int, Block16>>& blocks) {
  std::vector<uint8_t> expected = before;
  for (const auto& [block, bytes] : blocks)
    std::copy(bytes.begin(), bytes.end(), expected.begin() + 16 * block);
  EXPECT_EQ(w.Memory(), expected);
}

using ProgrammingCardTest = WindowTest;

TEST_F(ProgrammingCardTest, FreshCardIsRekeyedAndGetsBothBlocks) {
  PlaceFresh1K();
  const auto before = Memory();
  SetKey(TestSystemKeyText);
  SetEntries(300, 258, "01.02.03.04.05.06.07.08");
  Window.Button14Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  ExpectOnly(*this, before,
             {{4, B({0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 0x01, 0x50, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4,
                     0xE5, 0xF6})},
              {5, B({1, 2, 3, 4, 5, 6, 7, 8, 0x2C, 0x02, 0x01})},
              {7, TrailerBlockBytes(TestProgrammingKey, 0xDD, NoKey)}});
  EXPECT_EQ(Panel1(), "Programming card");
}

TEST_F(ProgrammingCardTest, ProgrammingCardGetsOnlyItsTwoBlocksRewritten) {
  PlaceFresh1K();
  MakeProgrammingSector(B({9, 9, 9}), B({8, 8, 8}));
  const auto before = Memory();
  const size_t mark = LogMark();
  Window.Button14Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(CountSince(mark, cmd::Write), 2);
  ExpectOnly(*this, before, {{4, B({0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 0x01, 0x50})}, {5, Zero}});
}

TEST_F(ProgrammingCardTest, WorkSectorIsWrittenButSectorOneIsUsed) {
  PlaceFresh1K();
  SetWorkSector(5);
  const auto before = Memory();
  Window.Button14Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  ExpectOnly(*this, before,
             {{4, B({0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 20, 0x50})},
              {5, Zero},
              {7, TrailerBlockBytes(TestProgrammingKey, 0xDD, NoKey)}});
  EXPECT_EQ(Window.Config.WorkSector, 5);
}

TEST_F(ProgrammingCardTest, WorkCardInSectorOneLosesItsNumberBlock) {
  PlaceFresh1K();
  SetKey(TestSystemKeyText);
  SetWorkSector(1);
  MakeWorkSector(1, B({0x12, 0x34}));
  Window.Button14Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Block(7), TrailerBlockBytes(TestProgrammingKey, 0xDD, NoKey));
  EXPECT_EQ(Block(4)[6], 4);
  EXPECT_EQ(Panel1(), "Programming card");
}

// A card made from the initial form loads back into a changed form as that form again.
TEST_F(ProgrammingCardTest, InitialFormRoundTripsWithChecksum00EE) {
  PlaceFresh1K();
  Window.Button14Click();
  ASSERT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Block(4), B({0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 0x01, 0x50}));
  EXPECT_EQ(Block(5), Zero);

  SetKey("FF.FF.FF.FF.FF.FF");
  SetWorkSector(9);
  SetMode(2);
  SetCustomFormat(30, true);
  Window.CheckBox1.Checked = false;
  SetEntries(7, 7, "77");
  Op.Clear();
  Window.Button1Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Window.Label9.Caption, "00EE");
  EXPECT_EQ(Window.ComboBox1.Text(), "00.00.00.00.00.00");
  EXPECT_EQ(Window.CSpinEdit1.Value(), 0);
  EXPECT_EQ(Window.ComboBox3.ItemIndex(), 0);
  EXPECT_TRUE(Window.RadioButton1.Checked);
  EXPECT_EQ(Window.ComboBox2.ItemIndex(), 1);
  EXPECT_TRUE(Window.CheckBox1.Checked);
  EXPECT_EQ(Window.Edit1.Text, "00.00.00.00.00.00.00.00");
  EXPECT_EQ(Window.CSpinEdit3.Value(), 0);
  EXPECT_EQ(Window.CSpinEdit4.Value(), 0);
  EXPECT_EQ(Panel1(), "Programming card");  // loading leaves the card selected
}

// Mode, "Удалить код производителя" and Mifare Plus away from their initial values: the
// bytes that carry them, and the form they load back into.
TEST_F(ProgrammingCardTest, ModeStripAndMifarePlusAreWrittenAndLoadedBack) {
  PlaceFresh1K();
  SetKey(TestSystemKeyText);
  SetWorkSector(5);
  SetMode(2);
  SetStandardFormat(2);  // Wiegand 37: 35 bits, 0x83
  Window.CheckBox14.Checked = true;
  Window.CheckBox13.Checked = true;
  Window.Button14Click();
  ASSERT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Block(4), B({0x00, 0x01, 0x93, 0x02, 0x01, 0x23, 0x14, 0x51, 0, 0, 0xA1, 0xB2, 0xC3,
                         0xD4, 0xE5, 0xF6}));

  SetWorkSector(0);
  SetMode(0);
  SetStandardFormat(1);
  Window.CheckBox14.Checked = false;
  Window.CheckBox13.Checked = false;
  Op.Clear();
  Window.Button1Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Window.ComboBox3.ItemIndex(), 2);
  EXPECT_TRUE(Window.CheckBox14.Checked);
  EXPECT_TRUE(Window.CheckBox13.Checked);
  EXPECT_EQ(Window.CSpinEdit1.Value(), 5);
  // 0x93 is no standard row: the custom length with its parity boxes.
  EXPECT_TRUE(Window.RadioButton2.Checked);
  EXPECT_EQ(Window.CSpinEdit2.Value(), 35);
  EXPECT_TRUE(Window.CheckBox2.Checked);
  EXPECT_FALSE(Window.CheckBox4.Checked);
  EXPECT_TRUE(Window.CheckBox3.Checked);
  EXPECT_TRUE(Window.CheckBox5.Checked);
  EXPECT_TRUE(Window.CheckBox1.Checked);
}

TEST_F(ProgrammingCardTest, TemplateLoadsBackWithTheFacilityCutToAByte) {
  PlaceFresh1K();
  SetKey(TestSystemKeyText);
  SetEntries(300, 258, "0a.1B.2c.3D.4e.5F.60.70");
  Window.Button14Click();
  SetEntries(0, 0, "");
  SetKey("00.00.00.00.00.00");
  Op.Clear();
  Window.Button1Click();

  EXPECT_EQ(Op.Texts(), std::vector<std::string>{"OK"});
  EXPECT_EQ(Window.CSpinEdit3.Value(), 44);
  EXPECT_EQ(Window.CSpinEdit4.Value(), 258);
  EXPECT_EQ(Window.Edit1.Text, "0A.1B.2C.3D.4E.5F.60.70");
  EXPECT_EQ(Window.ComboBox1.Text(), "A1.B2.C3.D4.E5.F6");
  unsigned sum = 0;
  for (int block : {4, 5})
    for (uint8_t b : Block(block)) sum += b;
  char expected[8];
  std::snprintf(expected, sizeof expected, "%04X", sum);
  EXPECT_EQ(Window.Label9.Caption, expected);
}

// Refused cards and a failed write change nothing they should not, and never say OK.
TEST(ProgrammingCard, RefusalsAndFailuresWriteNothingMoreAndSaySo) {
  struct Case {
    const char* Name;
    std::function<void(SimWindow&)> Prepare;
    std::vector<std::string> Messages;
    std::vector<std::pair<int, Block16>> Changed;
  };
  const Case cases[] = {
      {"no card", [](SimWindow& t) { t.RemoveCard(); }, {"Неизвестная карта"}, {}},
      {"D card", [](SimWindow& t) { t.MakeDSector(); }, {"!!! Это карта D !!!"}, {}},
      {"refused key",
       [](SimWindow& t) { t.SetKey("11.22.33"); },
       {TMainWindow::KeyLengthMessage},
       {}},
      {"read-only template block",
       [](SimWindow& t) {
         t.MakeProgrammingSector();
         t.SetTrailer(1, TestProgrammingKey, 0xDD, NoKey, Block5ReadOnly);
       },
       {"Ошибка записи"},
       {{4, B({0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 0x01, 0x50})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SimWindow t;
    t.PlaceFresh1K();
    const auto fresh = t.Memory();
    c.Prepare(t);
    const auto before = t.Reader.Card() ? t.Memory() : fresh;
    const size_t mark = t.LogMark();
    t.Window.Button14Click();
    EXPECT_EQ(t.Op.Texts(), c.Messages);
    if (t.Reader.Card()) ExpectOnly(t, before, c.Changed);
    // A refused key stops the job before the reader hears of it.
    if (std::string(c.Name) == "refused key") {
      EXPECT_EQ(t.LogMark(), mark);
    }
  }
}

TEST_F(ProgrammingCardTest, LoadRefusesCardsThatAreNotProgrammingCards) {
  PlaceFresh1K();
  Window.Button1Click();
  MakeDSector();
  Window.Button1Click();
  EXPECT_EQ(Op.Texts(), (std::vector<std::string>{"Нет данных", "Нет данных"}));
  EXPECT_EQ(Window.Label9.Caption, "");
}

// Without the installation's programming key nothing is made or recognised, and the
// operator is told how to set it: the window, which has no box for it, names the keys file
// and its line.
TEST_F(ProgrammingCardTest, MissingProgrammingKeyIsNamedInTheMessage) {
  const ScopedEnv keysFile("TARVIK_KEYS_FILE", "/srv/desk/keys");
  Window.Installation = InstallationKeys{};
  PlaceFresh1K();
  const auto fresh = Memory();
  Window.Button14Click();
  EXPECT_EQ(Memory(), fresh);
  MakeProgrammingSector();
  Window.Button1Click();
  Window.Button14Click();
  const std::string hint =
      "\nКлюч программирования не задан: его задаёт строка «programming = КЛЮЧ» в файле ключей "
      "/srv/desk/keys; после правки файла перезапустите программу";
  EXPECT_EQ(Op.Texts(), (std::vector<std::string>{"Ошибка записи" + hint, "Нет данных" + hint,
                                                  "Неизвестная карта" + hint}));
}

}  // namespace
}  // namespace tarvik::test
