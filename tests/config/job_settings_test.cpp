// The settings seam: a JobSettings shown on the form reads back equal, the record a job runs
// with follows from it alone, and its key=value text goes both ways and names what it refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/JobSettings.h"
#include "support/WindowFixture.h"

namespace tarvik {
namespace {

// Checks that one settings value survives two round trips, through the form and through key=value
// text, and that the reader record and the enable rules follow from it. Cases builds the values
// for both trips with Make. The form must return a value exactly; the text drops some fields, so
// that test adjusts its expectation before comparing. The remaining tests pin the initial record,
// the rules of each mode and the refusal of bad text.
JobSettings Make(std::optional<NumberMode> mode, InterfaceSettings interface, bool strip = false,
                 bool increment = true) {
  JobSettings s;
  s.WorkSector = 7;
  s.Key = KeyRef{false, "A1.B2.C3.D4.E5.F6"};
  s.Interface = interface;
  s.Mode = mode;
  s.StripManufacturer = strip;
  s.MifarePlus = true;
  s.Facility = -42;
  s.Code = 345;
  s.Mask = "00.00.00.00.00.00.01.00";
  s.Increment = increment;
  s.Counter = 9;
  return s;
}

InterfaceSettings Standard(int row) { return {true, row, 24, false, false, false, false}; }
// Row 2 is not the selected half here. The form must still return it unchanged, while the text
// leaves it out.
InterfaceSettings Wiegand(int bits, bool l, bool li, bool r, bool ri) {
  return {false, 2, bits, l, li, r, ri};
}

// Each a state the form can hold: the UID modes keep the increment off, as the window does.
std::vector<JobSettings> Cases() {
  // Thirteen values in all: the seven standard rows in protected memory mode, then one for each
  // other mode and one with no mode selected.
  std::vector<JobSettings> cases;
  for (int row = 0; row < 7; ++row)
    cases.push_back(Make(NumberMode::ProtectedMemory, Standard(row)));
  cases.push_back(
      Make(NumberMode::UidOnAuthSuccess, Wiegand(30, true, false, true, true), true, false));
  // Length 7 is the smallest accepted: the error test below has 6 refused.
  cases.push_back(Make(NumberMode::UidOnAuthFailure, Wiegand(7, false, true, false, false)));
  cases.push_back(Make(NumberMode::UidWithoutAuth, Standard(3), true, false));
  cases.push_back(Make(NumberMode::Special, Wiegand(64, true, true, true, true)));
  cases.push_back(Make(NumberMode::NoCode, Standard(-1), true));  // strip kept where not offered
  cases.push_back(Make(std::nullopt, Standard(6)));
  return cases;
}

TEST(JobSettingsSeam, ShownOnTheFormReadsBackEqualAndGivesItsOwnRecord) {
  for (const JobSettings& s : Cases()) {
    SCOPED_TRACE(SettingsText(s));
    // A new window for each case, so nothing shown for the previous one can make a field look
    // right.
    auto sim = std::make_unique<test::SimWindow>();
    test::SimWindow& w = *sim;
    w.Window.ShowSettings(s);
    EXPECT_EQ(w.Window.ReadSettings(), s);
    ASSERT_FALSE(w.Window.CollectSettings());
    // Computed from the value without the window, then compared with what CollectSettings put into
    // Config; the two paths have to agree field by field.
    const ReaderConfig expected = ReaderConfigOf(s);
    const ReaderConfig& got = w.Window.Config;
    EXPECT_EQ(got.WorkSector, expected.WorkSector);
    EXPECT_EQ(got.NumberMode, expected.NumberMode);
    EXPECT_EQ(got.InterfaceBits, expected.InterfaceBits);
    EXPECT_EQ(got.InterfaceFlags, expected.InterfaceFlags);
    EXPECT_EQ(got.Increment, expected.Increment);
    EXPECT_EQ(got.MifarePlus, expected.MifarePlus);
    // The enable rules are the value's rules.
    EXPECT_EQ(w.Window.Button15.Enabled, s.OffersCreate());
    EXPECT_EQ(w.Window.CSpinEdit4.Enabled, s.UsesCreationGroup());
    EXPECT_EQ(w.Window.CheckBox14.Enabled, s.OffersStripManufacturer());
  }
}

// Literal numbers are pinned here because the test above compares two derived records, which could
// both change together unnoticed.
TEST(JobSettingsSeam, TheFormsInitialSettingsGiveTheInitialRecord) {
  auto w = std::make_unique<test::SimWindow>();
  const JobSettings initial = w->Window.ReadSettings();
  const ReaderConfig c = ReaderConfigOf(initial);
  EXPECT_EQ(c.WorkSector, 0);
  EXPECT_EQ(c.NumberMode, 0);
  EXPECT_EQ(c.InterfaceBits, 24);
  EXPECT_EQ(c.InterfaceFlags, 0x83);
  EXPECT_EQ(c.Increment, 1);
  EXPECT_EQ(c.MifarePlus, 0x50);
}

TEST(JobSettingsSeam, ModeRules) {
  struct Row {
    std::optional<NumberMode> Mode;
    // Two columns cover five predicates: stripping the manufacturer follows FromUid, the creation
    // group and writing the number are its opposite, and Create is independent. UidOnAuthFailure
    // does not count as taking the number from the UID.
    bool FromUid, Create;
  };
  for (const Row& r :
       {Row{NumberMode::ProtectedMemory, false, true},
        Row{NumberMode::UidOnAuthSuccess, true, true},
        Row{NumberMode::UidOnAuthFailure, false, true},
        Row{NumberMode::UidWithoutAuth, true, false}, Row{NumberMode::Special, false, true},
        Row{NumberMode::NoCode, false, true}, Row{std::nullopt, false, true}}) {
    JobSettings s;
    s.Mode = r.Mode;
    EXPECT_EQ(s.NumberFromUid(), r.FromUid);
    EXPECT_EQ(s.OffersStripManufacturer(), r.FromUid);
    EXPECT_EQ(s.UsesCreationGroup(), !r.FromUid);
    EXPECT_EQ(s.WritesNumber(), !r.FromUid);
    EXPECT_EQ(s.OffersCreate(), r.Create);
  }
}

TEST(JobSettingsText, GoesBothWaysWithoutTheCodeAndTheCounter) {
  for (JobSettings s : Cases()) {
    const std::string text = SettingsText(s);
    SCOPED_TRACE(text);
    EXPECT_EQ(text.find("code="), std::string::npos);
    EXPECT_EQ(text.find("counter"), std::string::npos);
    JobSettings parsed;
    std::string error;
    ASSERT_TRUE(ParseSettingsText(text, parsed, error)) << error;
    // The text keeps only the interface half that is selected.
    s.Code = parsed.Code;
    // The loop works on a copy, so taking over the parsed code and counter removes these two
    // fields from the comparison without touching the case.
    s.Counter = parsed.Counter;
    if (s.Interface.Standard) {
      // Resets the Wiegand length and parity flags to their defaults, which is what the parsed
      // value must hold when the text did not mention them.
      s.Interface = InterfaceSettings{.Standard = true, .FormatIndex = s.Interface.FormatIndex};
    } else {
      s.Interface.FormatIndex = parsed.Interface.FormatIndex;
    }
    EXPECT_EQ(parsed, s);
  }
  JobSettings stored;
  // A stored key carries no key text; the trip has to bring back the flag alone.
  stored.Key = KeyRef{true, {}};
  JobSettings back;
  std::string error;
  ASSERT_TRUE(ParseSettingsText(SettingsText(stored), back, error)) << error;
  EXPECT_TRUE(back.Key.Stored);
  const std::string text =
      SettingsText(Make(NumberMode::Special, Wiegand(26, true, false, true, false)));
  // The line end is part of the search, so 7 cannot be satisfied by 70.
  EXPECT_NE(text.find("work-sector=7\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mode=special\n"), std::string::npos) << text;
  EXPECT_NE(text.find("wiegand-length=26\nleft-parity=yes\nleft-inverted=no\n"), std::string::npos)
      << text;
}

TEST(JobSettingsText, ErrorsNameTheKeyAndTheValueAndChangeNothing) {
  struct Row {
    std::string Text, Says;
  };
  // The numeric rows lie just past a limit: the sectors of a 4K card run from 0 to 39, and
  // 2147483648 is one more than a signed 32-bit integer holds.
  for (const Row& r :
       {Row{"work-sector=40", "work-sector: '40'"}, Row{"mode=7", "mode: '7'"},
        Row{"format=x", "format: 'x'"}, Row{"wiegand-length=6", "wiegand-length: '6'"},
        Row{"left-parity=maybe", "left-parity: 'maybe'"},
        Row{"facility=2147483648", "facility: '2147483648'"}, Row{"mask=00.GG", "mask: '00.GG'"},
        Row{"colour=red", "'colour'"}, Row{"work-sector", "'work-sector' is not key=value"}}) {
    SCOPED_TRACE(r.Text);
    JobSettings s;
    std::string error;
    // The valid mode line comes first, so the refusal must also discard what was already read
    // before the bad line.
    EXPECT_FALSE(ParseSettingsText("mode=1\n" + r.Text + "\n", s, error));
    EXPECT_NE(error.find(r.Says), std::string::npos) << error;
    EXPECT_EQ(s, JobSettings{});
  }
  JobSettings s;
  std::string error;
  // Also covers a comment, an empty line, spaces around the equals sign and a mode given by
  // number: 3 stands for UidWithoutAuth.
  ASSERT_TRUE(ParseSettingsText("# site A\n\n mode = 3 \nformat=none\n", s, error)) << error;
  EXPECT_EQ(s.Mode, NumberMode::UidWithoutAuth);
  EXPECT_EQ(s.Interface.FormatIndex, -1);
}

}  // namespace
}  // namespace tarvik
