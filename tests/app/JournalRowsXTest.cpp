// The page "Журнал" over a register of more records than one read brings, in the real window
// with real X input: the filter as typed, the end of the table reached by the keyboard, and
// a header clicked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "journal/SqlRegister.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

constexpr int Records = 450;  // more than two reads of the page

// Record `i`'s UID; every tenth card's holder is an Ivanov, the others Petrovs.
std::string UidOf(int i) {
  char uid[9];
  std::snprintf(uid, sizeof uid, "A000%04X", i);
  return uid;
}
bool IsIvanov(int i) { return i % 10 == 3; }

// The table's rows, each its cells.
std::vector<std::vector<std::string>> Rows(const FormDump& form) {
  std::vector<std::vector<std::string>> rows;
  std::stringstream lines(form.Text("JournalTable"));
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    for (size_t at = 0, bar; at != std::string::npos;
         at = bar == std::string::npos ? bar : bar + 3) {
      bar = line.find(" | ", at);
      cells.push_back(line.substr(at, bar == std::string::npos ? bar : bar - at));
    }
    if (cells.size() == 8) rows.push_back(cells);
  }
  return rows;
}

// The UIDs (column "UID") of the rows, top to bottom.
std::vector<std::string> Uids(const FormDump& form) {
  std::vector<std::string> uids;
  for (const auto& row : Rows(form)) uids.push_back(row[4]);
  return uids;
}

struct JournalRows : ::testing::Test {
  void SetUp() override {
    const std::string where = Work / "journal.sqlite3";
    setenv("TARVIK_JOURNAL", where.c_str(), 1);
    journal::Location location;
    std::string error;
    ASSERT_TRUE(journal::ParseLocation(where, location, error)) << error;
    journal::SqlRegister reg(location);
    ASSERT_EQ(reg.Open(), "");
    for (int i = 0; i < Records; ++i) {
      const std::string number = "005/" + std::to_string(10000 + i);
      RegisterHolder holder{IsIvanov(i) ? "Иванов Пётр" : "Петров Олег", "Склад", "", ""};
      const RegisterResult<RegisterStarted> r = reg.Begin(RegisterBegin{
          register_job::Create, UidOf(i), {}, RegisterNumber{5, i, "", number, UidOf(i)}, holder});
      ASSERT_TRUE(r) << r.Error;
    }
    ASSERT_TRUE(X.Start(error)) << error;
    ASSERT_TRUE(Window.Start(error, {"--page", "4"})) << error;
  }
  void TearDown() override { unsetenv("TARVIK_JOURNAL"); }

  TempDir Ports;
  TempDir Work;
  XServer X;
  XWindow Window{X, Work.Path(), Ports.Path()};
};

// Typed in another case than the register holds, Cyrillic as well as Latin, the filter
// keeps just the records that contain it, newest first.
TEST_F(JournalRows, TheFilterAsTypedKeepsOnlyWhatMatches) {
  FormDump form = Window.Dump();
  ASSERT_TRUE(Window.Click(form, "JournalFilter"));
  ASSERT_TRUE(Window.TypeInto("JournalFilter", "иВАН")) << Window.Dump().Text("JournalFilter");
  std::vector<std::string> ivanovs;
  for (int i = Records - 1; i >= 0; --i)
    if (IsIvanov(i)) ivanovs.push_back(UidOf(i));
  form = Window.DumpWhen([&](const FormDump& f) { return Uids(f) == ivanovs; });
  ASSERT_EQ(Uids(form), ivanovs);
  for (const auto& row : Rows(form)) EXPECT_EQ(row[6], "Иванов Пётр");

  // Latin in the other case, typed over what was there.
  ASSERT_TRUE(Window.Key("ctrl+a"));
  ASSERT_TRUE(Window.Key("BackSpace"));
  ASSERT_TRUE(Window.Type("a00001"));
  std::vector<std::string> latin;
  for (int i = Records - 1; i >= 0x100; --i) latin.push_back(UidOf(i));
  form = Window.DumpWhen([&](const FormDump& f) { return Uids(f) == latin; });
  EXPECT_EQ(Uids(form), latin);
}

// The keyboard's ctrl+End reaches the oldest record, however many reads that takes; a click
// on "Владелец" then orders the whole register by the holder.
TEST_F(JournalRows, TheEndIsReachedAndAHeaderOrders) {
  FormDump form = Window.Dump();
  ASSERT_EQ(Uids(form).size(), 200u) << "one read's rows at first";
  ASSERT_EQ(Uids(form).front(), UidOf(Records - 1));
  // A row in the middle of the table, for the keyboard.
  ASSERT_TRUE(Window.Click(form, "JournalTable"));
  form = Window.DumpWhen([&](const FormDump& f) {
    if (!Uids(f).empty() && Uids(f).back() == UidOf(0)) return true;
    Window.Key("ctrl+End");
    return false;
  });
  const std::vector<std::string> all = Uids(form);
  ASSERT_EQ(all.size(), static_cast<size_t>(Records));
  for (int row = 0; row < Records; ++row)
    ASSERT_EQ(all[static_cast<size_t>(row)], UidOf(Records - 1 - row)) << row;

  EXPECT_EQ(form.Text("JournalHeader.6"), "Владелец");
  ASSERT_TRUE(Window.Click(form, "JournalHeader.6"));
  // Ascending: the Ivanovs, oldest first, then the Petrovs.
  std::vector<std::string> byHolder;
  for (bool ivanov : {true, false})
    for (int i = 0; i < Records; ++i)
      if (IsIvanov(i) == ivanov) byHolder.push_back(UidOf(i));
  form = Window.DumpWhen([&](const FormDump& f) {
    const std::vector<std::string> uids = Uids(f);
    return !uids.empty() && uids.front() == byHolder.front();
  });
  const std::vector<std::string> shown = Uids(form);
  ASSERT_FALSE(shown.empty());
  ASSERT_LE(shown.size(), byHolder.size());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), byHolder.begin()));
  EXPECT_NE(form.Text("JournalHeader").find("Владелец ^"), std::string::npos)
      << form.Text("JournalHeader");
}

}  // namespace
}  // namespace tarvik::test
