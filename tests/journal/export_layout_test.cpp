// The export layouts and the holder's text rules, on records made in the test.
#include <gtest/gtest.h>

#include "CsvReader.h"
#include "config/HolderText.h"
#include "journal/ExportLayout.h"
#include "journal/RegisterText.h"

namespace tarvik::test {
namespace {

// Checks cell guarding, card selection, layout parsing, encoding and holder limits by calling the
// functions directly, with no register file opened and no program started. Card selection runs on
// records from a small builder that leaves the number unset when the block is empty, so a card
// without a number can be tested too. The tests share no state and need no order. Error texts are
// compared whole, so a change of wording in the layout code has to be made here as well.
RegisterRecord Record(int64_t id, std::string_view job, RecordResult result, std::string uid,
                      std::string block, std::string time) {
  RegisterRecord r;
  r.Id = id;
  r.Job = std::string(job);
  r.Result = result;
  r.Uid = std::move(uid);
  r.TimeUtc = std::move(time);
  // The id also ends the printed number: id 5 gives "012/00005". Five digits after the slash come
  // out just for one-digit ids.
  if (!block.empty())
    r.Number = RegisterNumber{12, id, "00", "012/0000" + std::to_string(id), block};
  return r;
}

TEST(ExportLayout, EveryTextCellThatASpreadsheetWouldRunIsGuarded) {
  // The guard looks at how the text begins: "a=b" passes bare, and "-12" stays a number although
  // it starts with a minus. "'=x" gets a second apostrophe, otherwise a reader that strips one
  // would turn it into "=x". "Иванов; И." is quoted for its separator and gets no apostrophe.
  const struct {
    const char* Text;
    const char* Cell;
  } cases[] = {
      {"=1+2", "\"'=1+2\""},
      {"+7 999", "\"'+7 999\""},
      {"-Склад", "\"'-Склад\""},
      {"@SUM(A1)", "\"'@SUM(A1)\""},
      {"\tx", "\"'\tx\""},
      {"\rx", "\"'\rx\""},
      {"'=x", "\"''=x\""},
      {"-12", "-12"},
      {"a=b", "a=b"},
      {"Иванов; И.", "\"Иванов; И.\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(journal::CsvCell(c.Text, ';'), c.Cell) << c.Text;
    // A script reading it back gets the text again.
    EXPECT_EQ(Unguarded(ReadCsv(journal::CsvCell(c.Text, ';'), ';').at(0).at(0)), c.Text) << c.Text;
  }
  // A UID in what Excel opens stays text where Excel would take it for a number.
  EXPECT_EQ(journal::CsvCell("00123456", ';', true), "\"'00123456\"");
  // Read as a number, 12E4 would become 120000. The next UID has letters that form no number, so
  // it goes bare even with the flag set.
  EXPECT_EQ(journal::CsvCell("12E4", ';', true), "\"'12E4\"");
  EXPECT_EQ(journal::CsvCell("0A0B0C0D", ';', true), "0A0B0C0D");
}

TEST(ExportLayout, TheServerGetsOneRowPerCardOutOrWithdrawn) {
  // Newest first, as the register lists them.
  const std::vector<RegisterRecord> records = {
      Record(6, register_job::Create, RecordResult::Failed, "F", "B3", "2026-12-03T00:00"),
      Record(5, register_job::Delete, RecordResult::Done, "A", "B1", "2026-12-02T00:00"),
      Record(4, register_job::Create, RecordResult::Done, "C", "", "2026-12-01T12:00"),
      Record(3, register_job::Delete, RecordResult::Failed, "B", "B2", "2026-12-01T00:00"),
      Record(2, register_job::Create, RecordResult::Done, "B", "B2", "2026-11-30T00:00"),
      Record(1, register_job::Create, RecordResult::Done, "A", "B1", "2026-11-29T00:00"),
  };
  // Card A was made in 1 and deleted in 5, so the deletion stands for it. B's delete failed, so
  // its create, 2, still counts. C gives 4 though it has no number, and the failed create of F
  // gives nothing.
  std::vector<int64_t> ids;
  for (const RegisterRecord& r : journal::CardRows(records, "")) ids.push_back(r.Id);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 4, 2}));
  ids.clear();
  // With a start date, record 2 of 30 November drops out. B's failed delete on 1 December does not
  // bring the card back in.
  for (const RegisterRecord& r : journal::CardRows(records, "2026-12-01")) ids.push_back(r.Id);
  EXPECT_EQ(ids, (std::vector<int64_t>{5, 4}));
}

TEST(ExportLayout, SiteLayoutsAreCheckedAndNamedWhenWrong) {
  std::vector<std::string> problems;
  const std::vector<journal::ExportLayout> layouts = journal::LayoutsFromIni(
      "register.location = none\n"
      "[export.payroll]\ncolumns = holder_name , uid\ndelimiter = tab\nencoding = UTF-8-BOM\n"
      "header = off\nrows = cards\n"
      "[export.a]\ncolumns = uid\nencoding = koi8-r\n"
      "[export.b]\ncolumns = uid, salary\n"
      "[export.c]\ndelimiter = ;\n"
      "[export.server]\ncolumns = uid\n"
      "[export.d]\ncolumns = uid\nheader = maybe\n",
      problems);
  // One bad section costs only itself: payroll is accepted with spaces around its column names and
  // its encoding in capitals.
  ASSERT_EQ(layouts.size(), 1u);
  const journal::ExportLayout& p = layouts[0];
  EXPECT_EQ(p.Name, "payroll");
  EXPECT_EQ(p.Columns, (std::vector<std::string>{"holder_name", "uid"}));
  EXPECT_EQ(p.Delimiter, '\t');
  EXPECT_EQ(p.Encoding, journal::ExportEncoding::Utf8Bom);
  EXPECT_FALSE(p.Header);
  EXPECT_TRUE(p.CardRows);
  // The problems come in the order of the sections, one for each refused layout. The
  // register.location line outside the sections is no problem.
  EXPECT_EQ(problems,
            (std::vector<std::string>{
                "Макет выгрузки \"a\" не принят: неизвестная кодировка \"koi8-r\" (известны "
                "utf-8, utf-8-bom, windows-1251)",
                "Макет выгрузки \"b\" не принят: неизвестный столбец \"salary\"",
                "Макет выгрузки \"c\" не принят: не заданы столбцы (columns)",
                "Макет выгрузки \"server\" не принят: это имя встроенного макета",
                "Макет выгрузки \"d\" не принят: header: on или off, а не \"maybe\"",
            }));
}

TEST(ExportLayout, Windows1251HoldsCyrillicAndRefusesWhatItCannot) {
  journal::ExportLayout layout{
      "w", {"holder_name"}, {}, ';', journal::ExportEncoding::Windows1251, false, false};
  RegisterRecord r;
  r.Holder.Name = "Ёжиков №1 «Ё»";
  std::string bytes, error;
  ASSERT_TRUE(journal::ExportRecords(layout, {r}, bytes, error)) << error;
  // The digit 1 is written as \x31 because a hex escape takes in all the hex digits after it:
  // "\xB91" would be read as a single escape.
  EXPECT_EQ(bytes, "\xA8\xE6\xE8\xEA\xEE\xE2 \xB9\x31 \xAB\xA8\xBB\r\n");
  // "Zoe " fits the encoding, but one character that does not is enough to refuse the export, and
  // the error names that character.
  r.Holder.Name = "Zoe 😀";
  EXPECT_FALSE(journal::ExportRecords(layout, {r}, bytes, error));
  EXPECT_EQ(error, "Макет выгрузки \"w\": знак \"😀\" нельзя записать в кодировке Windows-1251");
}

TEST(HolderText, LimitsCountCharactersAndRefuseControlCharacters) {
  const auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Pairs at the limit and one past it fix 200 for a name, 64 for a personnel number and 500 for a
  // note. Bytes do not matter: 200 "я" take 400 bytes and 500 emoji take 2000, and both are
  // accepted. The last case shows that formula signs and quotes are allowed on entry; they are
  // dealt with on export.
  const struct {
    HolderField Field;
    std::string Text;
    bool Accepted;
  } cases[] = {
      {HolderField::Name, times("я", 200), true},
      {HolderField::Name, times("я", 201), false},
      {HolderField::Department, times("d", 200), true},
      {HolderField::PersonnelNo, times("№", 64), true},
      {HolderField::PersonnelNo, times("1", 65), false},
      {HolderField::Note, times("😀", 500), true},
      {HolderField::Note, times("x", 501), false},
      {HolderField::Name, "Иванов\tИван", false},
      {HolderField::Name, "a\x7F", false},
      {HolderField::Name, "a\xC2\x85", false},     // NEL
      {HolderField::Name, "\xC0\xAF", false},      // overlong
      {HolderField::Name, "\xED\xA0\x80", false},  // surrogate
      {HolderField::Name, "\xE2\x82", false},      // cut short
      {HolderField::Name, "=\"; '", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HolderFieldRefusal(c.Field, c.Text).empty(), c.Accepted)
        << HolderFieldTitle(c.Field) << ": " << c.Text.size() << " bytes";
}

}  // namespace
}  // namespace tarvik::test
