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
    const char* MaskUsed;  // the eight bytes the number is made with
  };
  const Case cases[] = {
      {"Wiegand26", [](SimWindow& w) { w.SetStandardFormat(1); }, 12, 345, "00",
       "00.00.00.00.00.00.00.00"},
      {"Wiegand40", [](SimWindow& w) { w.SetStandardFormat(4); }, 12, 345, "00",
       "00.00.00.00.00.00.00.00"},
      {"Ds1990 with a mask", [](SimWindow& w) { w.SetStandardFormat(0); }, 300, 65535,
       "01.02.03.04.05", "01.02.03.04.05.00.00.00"},
      {"56 bits, negative facility", [](SimWindow& w) { w.SetCustomFormat(56); }, -7, 9, "00",
       "00.00.00.00.00.00.00.00"},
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
    // The job ends with an identification: the check group shows the same number.
    EXPECT_EQ(Window.edNumber.Text, planned.Number) << c.Name;
  }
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
