// What the register is told about a create: the number block it records must be the one the
// job writes on the card, or the duplicate check would miss; and the card as identified.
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
  };
  const Case cases[] = {
      {"Wiegand26", [](SimWindow& w) { w.SetStandardFormat(1); }, 12, 345, "00"},
      {"Wiegand40", [](SimWindow& w) { w.SetStandardFormat(4); }, 12, 345, "00"},
      {"Ds1990 with a mask", [](SimWindow& w) { w.SetStandardFormat(0); }, 300, 65535,
       "01.02.03.04.05"},
      {"56 bits, negative facility", [](SimWindow& w) { w.SetCustomFormat(56); }, -7, 9, "00"},
  };
  for (const Case& c : cases) {
    c.Format(*this);
    SetEntries(c.Facility, c.Code, c.Mask);
    PlaceFresh1K();
    Window.CollectSettings();
    const RegisterNumber planned = NumberToWrite(Window, c.Code);
    Window.Button15Click();
    ASSERT_TRUE(Op.Messages.empty()) << c.Name << ": " << Op.Texts().front();

    const Block16 written = Block(12);
    EXPECT_EQ(planned.Block, BlockHex(written.data())) << c.Name;
    EXPECT_EQ(planned.Facility, c.Facility) << c.Name;
    EXPECT_EQ(planned.Code, c.Code) << c.Name;
    EXPECT_EQ(planned.Mask, c.Mask) << c.Name;
    // The job ends with an identification: the card after shows the same number.
    const RegisterCard after = CardAsIdentified(Window);
    EXPECT_TRUE(after.HasNumber) << c.Name;
    EXPECT_EQ(after.Number, planned.Number) << c.Name;
    EXPECT_EQ(after.WorkSector, 3);
    EXPECT_EQ(after.Kind.rfind("Рабочая карта", 0), 0u) << after.Kind;
  }
}

TEST_F(RegisterFacts, ACleanCardHasNoNumberAndTheUidIsHex) {
  PlaceFresh1K({0x0A, 0x1B, 0xC2, 0xFF});
  Window.Button2Click();
  const RegisterCard card = CardAsIdentified(Window);
  EXPECT_EQ(card.Kind, "Clean card");
  EXPECT_FALSE(card.HasNumber);
  EXPECT_EQ(card.Number, "");
  EXPECT_EQ(IdentifiedUid(Window), "0A1BC2FF");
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
