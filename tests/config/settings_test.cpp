// The settings page: the hex parser, the key filter, collecting the page into ReaderConfig
// and the key table, showing a loaded configuration, and the enable rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

using Bytes = std::vector<uint8_t>;

// --- ParseHexBytes ---

struct ParseCase {
  // One input for the parser, the limit passed with it, and the bytes it must give.
  const char* Text;
  uint8_t Max;
  Bytes Expected;  // the bytes produced; their count is the result
};

// A separator closes a byte even after one digit, so "1.2.3" gives 1, 2, 3, while "ABC" pairs from
// the left into 0xAB and leaves 0x0C. Spaces, dots, commas, hyphens and line breaks separate;
// another character, such as the slash in "12/34", ends the text and keeps what was read before
// it.
TEST(ParseHexBytes, PairsDigitsFromTheLeftAndStopsAtAnythingElse) {
  const ParseCase cases[] = {
      {"00.00.00.00.00.00    // No Key", 6, {0, 0, 0, 0, 0, 0}},
      {"FF.FF.FF.FF.FF.FF    // Default Key", 6, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"FFFFFFFFFFFF", 6, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"ff ff ff ff ff ff", 6, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"A0.A1.A2.A3.A4.A5     // Belvik default Key", 6, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}},
      {"01.02.03.04.05", 6, {1, 2, 3, 4, 5}},
      {"01.02.03.04.05.06.07", 6, {1, 2, 3, 4, 5, 6}},
      {"1.2.3.4.5.6", 6, {1, 2, 3, 4, 5, 6}},
      {"1.2.3", 8, {1, 2, 3}},
      {"ABC", 8, {0xAB, 0x0C}},
      {"\r\n1a,2B-3c 4D.", 8, {0x1A, 0x2B, 0x3C, 0x4D}},
      {"12/34", 8, {0x12}},
      {"12\xD0\x9A"
       "34",
       8,
       {0x12}},  // a Cyrillic letter ends the text
      {"1\xD0\x9A", 8, {0x01}},
      {"", 6, {}},
      {"G1", 6, {}},
      {"12 34 56 78 9A BC DE F0 11", 8, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.Text);
    // The largest limit in the table is 8, so out[Max] is still inside the array and can serve as
    // a guard byte.
    uint8_t out[10];
    // A filler that is not zero shows that the parser itself clears the bytes between its count
    // and the limit.
    std::fill(std::begin(out), std::end(out), 0xEE);
    const uint8_t count = TZuvarLib::ParseHexBytes(c.Text, out, c.Max);
    ASSERT_EQ(count, c.Expected.size());
    for (size_t i = 0; i < c.Max; ++i)
      EXPECT_EQ(out[i], i < c.Expected.size() ? c.Expected[i] : 0) << "byte " << i;
    EXPECT_EQ(out[c.Max], 0xEE) << "wrote past max";
  }
}

// --- cbKeyPress ---

TEST_F(WindowTest, KeyBoxTakesHexDigitsAndItsSeparatorsOnly) {
  // A kept value of 0 means the key press is swallowed. Small letters become capitals and
  // backspace (8) passes. The comma is refused here although ParseHexBytes accepts it as a
  // separator.
  const std::pair<char, char> cases[] = {
      {'0', '0'}, {'9', '9'}, {'A', 'A'}, {'F', 'F'}, {'a', 'A'}, {'f', 'F'}, {' ', ' '},
      {'.', '.'}, {'-', '-'}, {8, 8},     {'g', 0},   {'G', 0},   {'z', 0},   {',', 0},
      {'/', 0},   {'\r', 0},  {'\n', 0},  {'\t', 0},  {27, 0},
  };
  for (auto [typed, kept] : cases) {
    // The handler changes the character in place, so it works on a copy and the typed value stays
    // available for the failure text.
    char key = typed;
    Window.cbKeyPress(key);
    EXPECT_EQ(key, kept) << "typed " << static_cast<int>(typed);
  }
}

// --- CollectSettings: the key table ---

TEST_F(WindowTest, CollectFillsTheKeyTable) {
  SetKey(TestSystemKeyText);
  // The result is true when the key is refused, so false is the success case here and in the other
  // tests.
  ASSERT_FALSE(Window.CollectSettings());
  const KeyTable& k = Lib.Keys;
  EXPECT_EQ(k[SlotSystemKeyA].Key, TestSystemKey);
  EXPECT_EQ(k[SlotSystemKeyA].Flags, KeyA);
  // The same system key fills two slots, flagged once as key A and once as key B.
  EXPECT_EQ(k[SlotSystemKeyB].Key, TestSystemKey);
  EXPECT_EQ(k[SlotSystemKeyB].Flags, KeyB);
  EXPECT_EQ(k[SlotMad].Key, MadKey);
  EXPECT_EQ(k[SlotTransport].Key, TransportKey);
  EXPECT_EQ(k[SlotProgramming].Key, TestProgrammingKey);
  EXPECT_EQ(k[SlotD].Key, TestDKey);
  for (int slot : {SlotMad, SlotTransport, SlotProgramming, SlotD}) EXPECT_EQ(k[slot].Flags, KeyA);
  // Slots 1 and 7 are left without flags by the collection.
  EXPECT_EQ(k[1].Flags, 0);
  EXPECT_EQ(k[7].Flags, 0);
  EXPECT_TRUE(Op.Messages.empty());
}

TEST_F(WindowTest, ARefusedKeyIsReportedAndLeavesTheLastGoodSettings) {
  SetKey(TestSystemKeyText);
  SetWorkSector(3);
  ASSERT_FALSE(Window.CollectSettings());
  const ReaderConfig before = Window.Config;

  SetKey("11.22.33.44.55");
  SetWorkSector(9);
  // Blanking this slot means the TransportKey check below can pass only if the refused call filled
  // it again.
  Lib.Keys[SlotTransport] = {};
  EXPECT_TRUE(Window.CollectSettings());

  ASSERT_EQ(Op.Messages.size(), 1u);
  EXPECT_EQ(Op.Messages[0].Text,
            "Ключ должен иметь длину 6 байт!\n6 байт по две шестнадцатеричные цифры, например "
            "A1.B2.C3.D4.E5.F6");
  EXPECT_EQ(Op.Messages[0].Kind, form::MsgKind::Error);
  EXPECT_EQ(Op.Messages[0].Buttons, form::MsgButtons::Ok);
  // Slot 2 holds what was parsed, with the old flags; slot 3 and the record are untouched;
  // the fixed slots were refreshed before the key was looked at.
  EXPECT_EQ(Lib.Keys[SlotSystemKeyA].Key, (Key6{0x11, 0x22, 0x33, 0x44, 0x55, 0x00}));
  EXPECT_EQ(Lib.Keys[SlotSystemKeyA].Flags, KeyA);
  EXPECT_EQ(Lib.Keys[SlotSystemKeyB].Key, TestSystemKey);
  EXPECT_EQ(Lib.Keys[SlotTransport].Key, TransportKey);
  // Still 3 and not the 9 now on the page, because the record is left alone once the key is
  // refused.
  EXPECT_EQ(Window.Config.WorkSector, before.WorkSector);
}

// A key still being typed is not reported at a change of page (the one to the page that
// fixes it among them): the page is read all the same, and the job that uses the key
// reports it, once.
TEST_F(WindowTest, ARefusedKeyIsReportedAtTheJobNotAtAPageChange) {
  SetKey(TestSystemKeyText);
  SetWorkSector(5);
  // The key is good at this point, so the page change collects the page and the record takes
  // sector 5.
  Window.PageControl1Change(TMainWindow::PageEmission);
  SetKey("");
  // This sector must not reach the record while the key box is empty.
  SetWorkSector(6);
  Window.PageControl1Change(TMainWindow::PageSettings);
  Window.PageControl1Change(TMainWindow::PageCardTest);
  EXPECT_TRUE(Op.Texts().empty());
  EXPECT_EQ(Window.ActivePage, TMainWindow::PageCardTest);
  EXPECT_EQ(Window.Config.WorkSector, 5) << "a refused key still keeps the last good record";

  PlaceFresh1K();
  Window.Button15Click();
  EXPECT_EQ(Op.Texts(), std::vector<std::string>{TMainWindow::KeyLengthMessage});

  SetKey(TestSystemKeyText);
  SetWorkSector(7);
  Window.PageControl1Change(TMainWindow::PageSettings);
  EXPECT_EQ(Window.Config.WorkSector, 7);
  // The count is still one, the message from the job: the page change with a good key adds
  // nothing.
  EXPECT_EQ(Op.Messages.size(), 1u);
}

// --- CollectSettings: the record ---

struct FormatCase {
  // Set works on the page, and Bits and Flags are what collecting it must then give.
  const char* Name;
  std::function<void(SimWindow&)> Set;
  uint8_t Bits;
  uint8_t Flags;
};

// Most Wiegand names count two parity bits that the record leaves out: Wiegand 26 gives 24 bits
// with flags 0x83, while Wiegand 40 keeps all 40 with flags 0. The four custom boxes together give
// 0xC3, and stripping the code adds 0x10, which turns 0x83 into 0x93.
TEST(Settings, CollectGivesTheInterfaceOfTheFormatGroup) {
  const FormatCase cases[] = {
      {"DS1990", [](SimWindow& w) { w.SetStandardFormat(0); }, 0, 0x00},
      {"Wiegand 26", [](SimWindow& w) { w.SetStandardFormat(1); }, 24, 0x83},
      {"Wiegand 37", [](SimWindow& w) { w.SetStandardFormat(2); }, 35, 0x83},
      {"KSF", [](SimWindow& w) { w.SetStandardFormat(3); }, 31, 0x83},
      {"Wiegand 40", [](SimWindow& w) { w.SetStandardFormat(4); }, 40, 0x00},
      {"Wiegand 42", [](SimWindow& w) { w.SetStandardFormat(5); }, 40, 0x83},
      {"Wiegand 34", [](SimWindow& w) { w.SetStandardFormat(6); }, 32, 0x83},
      {"no standard item",
       [](SimWindow& w) {
         // Text that matches no item leaves the standard format undecided, and the record then
         // gets zero bits and zero flags.
         w.Window.ComboBox2.SetText("Wiegand 99");
         w.Window.SelectRadio(w.Window.RadioButton1);
       },
       0, 0x00},
      {"custom, no parity", [](SimWindow& w) { w.SetCustomFormat(26); }, 26, 0x00},
      {"custom, every box", [](SimWindow& w) { w.SetCustomFormat(64, true, true, true, true); }, 64,
       0xC3},
      {"custom, left inverted only", [](SimWindow& w) { w.SetCustomFormat(7, false, true); }, 7,
       0x40},
      {"strip code, mode 1",
       [](SimWindow& w) {
         w.SetStandardFormat(1);
         w.SetMode(1);
         w.Window.CheckBox14.Checked = true;
       },
       24, 0x93},
      // Disabled again by mode 0, the box still counts.
      {"strip code kept in mode 0",
       [](SimWindow& w) {
         w.SetMode(1);
         w.Window.CheckBox14.Checked = true;
         w.SetMode(0);
       },
       24, 0x93},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new window for each case keeps boxes ticked by one case out of the next.
    SimWindow w;
    c.Set(w);
    ASSERT_FALSE(w.Window.CollectSettings());
    EXPECT_EQ(w.Window.Config.InterfaceBits, c.Bits);
    EXPECT_EQ(w.Window.Config.InterfaceFlags, c.Flags);
  }
}

TEST_F(WindowTest, CollectFromTheInitialPageAndItsOtherFields) {
  ASSERT_FALSE(Window.CollectSettings());
  // This is a reference to the window's own record, so the checks after each later collection see
  // the new values without fetching it again.
  const ReaderConfig& c = Window.Config;
  EXPECT_EQ(c.Cell, 0);
  EXPECT_EQ(c.WorkSector, 0);
  EXPECT_EQ(c.NumberMode, 0);
  EXPECT_EQ(c.InterfaceBits, 24);
  EXPECT_EQ(c.InterfaceFlags, 0x83);
  EXPECT_EQ(c.Increment, 1);
  EXPECT_EQ(c.FixedOne, 1);
  EXPECT_EQ(c.MifarePlus, 0x50);
  // An all-zero key is collected without complaint and its slot is still flagged as key A; a key
  // of the wrong length is what gets refused.
  EXPECT_EQ(Lib.Keys[SlotSystemKeyA].Key, NoKey);
  EXPECT_EQ(Lib.Keys[SlotSystemKeyA].Flags, KeyA);

  SetWorkSector(39);
  SetMode(5);
  Window.CheckBox1.Checked = false;
  Window.CheckBox13.Checked = true;
  ASSERT_FALSE(Window.CollectSettings());
  EXPECT_EQ(c.WorkSector, 39);
  EXPECT_EQ(c.NumberMode, 5);
  EXPECT_EQ(c.Increment, 0);
  // The Mifare Plus box changes the lowest bit: 0x50 without it, 0x51 with it.
  EXPECT_EQ(c.MifarePlus, 0x51);

  // Typed text that is no item gives index -1, which becomes 255 in the record's byte.
  Window.ComboBox3.SetText("typed over");
  ASSERT_FALSE(Window.CollectSettings());
  EXPECT_EQ(c.NumberMode, 255);
}

// --- ApplySettings ---

TEST_F(WindowTest, ApplyShowsANonStandardFormatAsCustom) {
  // Mode 1, strip code, Wiegand 26: flags 0x93 match no standard row.
  const uint8_t block[16] = {0x00, 0x01, 0x93, 0x01, 0x01, 0x18, 0x08, 0x51,
                             0,    0,    0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  // Byte 5 holds the bit count, 0x18 or 24. Byte 6 is a block number and not a sector, so 0x08 is
  // shown as sector 2. In the flags, 0x10 ticks the strip box and the remaining 0x83 ticks three
  // of the four parity boxes.
  Window.ApplySettings(block);

  EXPECT_TRUE(Window.RadioButton2.Checked);
  EXPECT_FALSE(Window.RadioButton1.Checked);
  EXPECT_TRUE(Window.CSpinEdit2.Enabled);
  EXPECT_FALSE(Window.ComboBox2.Enabled);
  EXPECT_EQ(Window.CSpinEdit2.Value(), 24);
  EXPECT_TRUE(Window.CheckBox2.Checked);
  EXPECT_TRUE(Window.CheckBox3.Checked);
  EXPECT_TRUE(Window.CheckBox5.Checked);
  EXPECT_FALSE(Window.CheckBox4.Checked);
  EXPECT_TRUE(Window.CheckBox14.Checked);
  EXPECT_TRUE(Window.CheckBox14.Enabled);
  EXPECT_EQ(Window.ComboBox3.ItemIndex(), 1);
  EXPECT_FALSE(Window.CheckBox1.Checked);  // mode 1 unchecks it after the load
  EXPECT_TRUE(Window.CheckBox13.Checked);
  EXPECT_EQ(Window.CSpinEdit1.Value(), 2);
  EXPECT_EQ(Window.ComboBox1.Text(), "A1.B2.C3.D4.E5.F6");

  // Collected back, the page gives the same record.
  ASSERT_FALSE(Window.CollectSettings());
  // Mode 1 unticked the increment box during the load, so these checks cover the format, sector
  // and key and leave Increment out.
  EXPECT_EQ(Window.Config.InterfaceBits, 24);
  EXPECT_EQ(Window.Config.InterfaceFlags, 0x93);
  EXPECT_EQ(Window.Config.WorkSector, 2);
  EXPECT_EQ(Lib.Keys[SlotSystemKeyA].Key, TestSystemKey);
}

TEST(Settings, ApplyPicksTheMatchingStandardFormat) {
  SimWindow w;
  // Starting from the custom format makes the load switch the radio buttons back.
  w.SetCustomFormat(30);
  // Forty bits alone fit two rows; the zero flags choose Wiegand 40 over Wiegand 42, which has
  // 0x83. Block 128 is the first block of sector 32.
  const uint8_t block[16] = {0, 1, 0x00, 0, 1, 40, 128, 0x50};
  w.Window.ApplySettings(block);
  EXPECT_TRUE(w.Window.RadioButton1.Checked);
  EXPECT_EQ(w.Window.ComboBox2.ItemIndex(), 4);  // Wiegand 40, not 42
  EXPECT_TRUE(w.Window.ComboBox2.Enabled);
  EXPECT_FALSE(w.Window.CSpinEdit2.Enabled);
  // The disabled custom length follows the loaded value too, replacing the earlier 30.
  EXPECT_EQ(w.Window.CSpinEdit2.Value(), 40);
  EXPECT_EQ(w.Window.CSpinEdit1.Value(), 32);
  EXPECT_EQ(w.Window.ComboBox1.Text(), "00.00.00.00.00.00");
}

TEST(Settings, ApplyTakesAnyBlock) {
  // Bits 3 is below the spin edit's range, mode 9 is no item, b7 without the 5 nibble
  // leaves the Mifare Plus box alone.
  for (uint8_t b7 : {uint8_t{0x01}, uint8_t{0x00}}) {
    SimWindow w;
    // Ticked beforehand, so a load that cleared the box would be noticed for either value of byte
    // 7.
    w.Window.CheckBox13.Checked = true;
    // Each odd value has its own outcome: 3 bits is shown as 7, mode 9 selects no item, and block
    // 255 is the last one of sector 39. The 7 in byte 0 does not reach Cell, which stays 0, while
    // byte 7 goes into the record as it is.
    const uint8_t block[16] = {7, 0, 0x04, 9, 0, 3, 255, b7};
    w.Window.ApplySettings(block);
    EXPECT_TRUE(w.Window.CheckBox13.Checked);
    EXPECT_EQ(w.Window.Config.MifarePlus, b7);
    EXPECT_EQ(w.Window.ComboBox3.ItemIndex(), -1);
    EXPECT_EQ(w.Window.CSpinEdit2.Value(), 7);
    EXPECT_TRUE(w.Window.RadioButton2.Checked);
    EXPECT_EQ(w.Window.Config.WorkSector, 39);
    EXPECT_EQ(w.Window.Config.Cell, 0);
  }
}

// --- enable rules ---

TEST_F(WindowTest, ModeDecidesWhatTheEmissionPageMayTouch) {
  struct Case {
    int Mode;
    bool Create;
    bool Entries;
    bool Strip;
  };
  // Modes 1 and 3 close the entry fields and open the strip box; mode 3 alone also disables
  // Button15. No selection (-1) behaves like mode 0.
  const Case cases[] = {
      {0, true, true, false},  {1, true, false, true}, {2, true, true, false},
      {3, false, false, true}, {4, true, true, false}, {5, true, true, false},
      {-1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    // One window serves all the cases, so each mode must undo what the one before it disabled, as
    // mode 4 does after mode 3.
    SetMode(c.Mode);
    EXPECT_EQ(Window.Button15.Enabled, c.Create);
    for (form::Control* e : std::initializer_list<form::Control*>{
             &Window.CSpinEdit3, &Window.CSpinEdit4, &Window.Edit1, &Window.CheckBox1})
      EXPECT_EQ(e->Enabled, c.Entries) << e->Name;
    EXPECT_EQ(Window.CheckBox14.Enabled, c.Strip);
  }
}

TEST_F(WindowTest, UidModesUncheckIncrementAndNothingChecksItAgain) {
  Window.CheckBox14.Checked = true;
  SetMode(3);
  EXPECT_FALSE(Window.CheckBox1.Checked);
  // Returning to mode 0 makes the box usable again but does not bring back its tick; the operator
  // has to set it.
  SetMode(0);
  EXPECT_FALSE(Window.CheckBox1.Checked);
  EXPECT_TRUE(Window.CheckBox14.Checked);  // only disabled, never unchecked
}

TEST_F(WindowTest, RadioButtonsSwapTheFormatControlsAndKeepTheirValues) {
  Window.SelectRadio(Window.RadioButton2);
  EXPECT_FALSE(Window.RadioButton1.Checked);
  EXPECT_FALSE(Window.ComboBox2.Enabled);
  for (form::Control* c : std::initializer_list<form::Control*>{
           &Window.CSpinEdit2, &Window.CheckBox2, &Window.CheckBox3, &Window.CheckBox4,
           &Window.CheckBox5})
    EXPECT_TRUE(c->Enabled) << c->Name;
  // Switching to the custom format leaves the standard item selected and the length at 24, so
  // nothing is lost by trying the other button.
  EXPECT_EQ(Window.ComboBox2.ItemIndex(), 1);
  EXPECT_EQ(Window.CSpinEdit2.Value(), 24);

  Window.SelectRadio(Window.RadioButton1);
  EXPECT_FALSE(Window.RadioButton2.Checked);
  EXPECT_TRUE(Window.ComboBox2.Enabled);
  EXPECT_FALSE(Window.CheckBox5.Enabled);
  // Disabled is not the same as cleared: the tick stays for the next switch to the custom format.
  EXPECT_TRUE(Window.CheckBox5.Checked);
}

}  // namespace
}  // namespace tarvik::test
