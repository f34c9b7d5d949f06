// What the register is told about a create: the number block it records must be the one the
// job writes on the card, or the duplicate check would miss.
#include <gtest/gtest.h>

#include "config/RegisterFacts.h"
#include "support/WindowFixture.h"

namespace tarvik::test {
namespace {

class RegisterFacts : public WindowTest {
 protected:
  RegisterFacts() {
    SetKey(TestSystemKeyText);
    SetWorkSector(3);
    Window.CheckBox1.Checked = false;
  }
};

TEST_F(RegisterFacts, TheRecordedBlockIsTheOneWrittenInEveryFormat) {
  struct Case {
    const char* Name;
    std::function<void(SimWindow&)> Format;
    int64_t Facility;
    int64_t Code;
    const char* Mask;
    const char* MaskUsed;           // the eight bytes the number is made with
    const char* ControllerDecimal;  // the number the controller receives
    const char* ControllerHex;
  };
  const Case cases[] = {
      {"Wiegand26", [](SimWindow& w) { w.SetStandardFormat(1); }, 12, 345, "00",
       "00.00.00.00.00.00.00.00", "786777", "0x0C0159"},
      {"Wiegand40", [](SimWindow& w) { w.SetStandardFormat(4); }, 12, 345, "00",
       "00.00.00.00.00.00.00.00", "786777", "0x00000C0159"},
      // (300 * 2^16 + 65535 + 0x0102030405000000) mod 2^48
      {"Ds1990 with a mask", [](SimWindow& w) { w.SetStandardFormat(0); }, 300, 65535,
       "01.02.03.04.05", "01.02.03.04.05.00.00.00", "3315818364927", "0x0304062CFFFF"},
      // (-7 * 2^16 + 9) mod 2^56
      {"56 bits, negative facility", [](SimWindow& w) { w.SetCustomFormat(56); }, -7, 9, "00",
       "00.00.00.00.00.00.00.00", "72057594037469193", "0xFFFFFFFFF90009"},
  };
  for (const Case& c : cases) {
    c.Format(*this);
    // The register makes the number for the code it reserves, whatever "Код" holds; the
    // job then writes with that code.
    SetEntries(c.Facility, 1, c.Mask);
    PlaceFresh1K();
    Window.CollectSettings();
    const RegisterResult<RegisterNumber> made = NextCodeNumber(Window, c.Code);
    ASSERT_TRUE(made) << c.Name;
    const RegisterNumber& planned = *made.Value;
    Window.CSpinEdit4.SetValue(c.Code);
    Window.Button15Click();
    // Only the question before a number the width cuts, answered OK.
    for (const auto& m : Op.Messages)
      ASSERT_EQ(m.Text.rfind("На карту будет записан номер ", 0), 0u) << c.Name << ": " << m.Text;

    const Block16 written = Block(12);
    EXPECT_EQ(planned.Block, BlockHex(written.data())) << c.Name;
    EXPECT_EQ(planned.Facility, c.Facility) << c.Name;
    EXPECT_EQ(planned.Code, c.Code) << c.Name;
    EXPECT_EQ(planned.Mask, c.MaskUsed) << c.Name;
    EXPECT_EQ(planned.ControllerDecimal, c.ControllerDecimal) << c.Name;
    EXPECT_EQ(planned.ControllerHex, c.ControllerHex) << c.Name;
    // The job ends with an identification: the check group shows the same number.
    EXPECT_EQ(Window.edNumber.Text, planned.Number) << c.Name;
  }
}

// Where the number is the card's UID the register learns no controller number.
TEST_F(RegisterFacts, TheUidModesRecordNoControllerNumber) {
  SetEntries(12, 1, "00");
  Window.ComboBox3.SetItemIndex(2);  // "UID как номер карты при неудачной авторизации."
  Window.CollectSettings();
  EXPECT_EQ(NextCodeNumber(Window, 345).Value->ControllerHex, "0x0C0159");
  Window.ComboBox3.SetItemIndex(1);  // "UID как номер карты при успешной авторизации."
  Window.CollectSettings();
  const RegisterNumber uid = RegisterNumberOf(Window.PlanWorkCardNumber(345));
  EXPECT_EQ(uid.ControllerDecimal, "");
  EXPECT_EQ(uid.ControllerHex, "");
}

TEST_F(RegisterFacts, ANextCodeTheCodeFieldCannotHoldIsRefused) {
  SetEntries(5, 0, "00");
  Window.CollectSettings();
  EXPECT_TRUE(NextCodeNumber(Window, 65535));
  RegisterResult<RegisterNumber> over = NextCodeNumber(Window, 65536);
  ASSERT_FALSE(over);
  EXPECT_NE(over.Error.find("65536"), std::string::npos) << over.Error;
}

}  // namespace
}  // namespace tarvik::test
