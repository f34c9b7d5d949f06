// Whose card it is, from `tarvik create --holder` to the register, `journal list` and the
// exports the access-control server and spreadsheets read: the real programs on a
// simulated reader and a real register file. A name made to break CSV and spreadsheets
// comes back from each as it was typed.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CsvReader.h"
#include "JournalFixture.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

// Runs tarvik as a separate process against one simulated card, then parses what it prints or
// exports. Each run in a test gets the same temporary directory through its environment, so a
// create, a delete and the listings after them see one register and one card. Order within a test
// therefore matters: the delete needs the card that the create made, and an export shows the state
// left by the runs before it. Create and delete are given the same settings.
const std::vector<std::string> Settings{"--key",         "A1.B2.C3.D4.E5.F6",
                                        "--work-sector", "3",
                                        "--format",      "1",
                                        "--facility",    "12",
                                        "--code",        "345",
                                        "--no-increment"};

// The leading "=" calls for the guard, the quotes for doubling, and the comma and semicolon cover
// both separators the exports here use.
const std::string Name = "=Иванов \"Ваня\"; Иван, ст.";
const std::string Department = "-Склад №2";
// The leading zeros here and in the UID would be lost if a cell were read as a number.
const std::string PersonnelNo = "0042";
const std::string Uid = "00123456";

// Binary mode keeps CRLF and Windows-1251 bytes as they are on disk. A file that cannot be opened
// gives an empty string, so the failure shows in the caller's checks.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Windows-1251 back to UTF-8, for the letters the tests write.
std::string FromWindows1251(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xC8 would be negative and miss the range checks below.
    const auto b = static_cast<unsigned char>(c);
    unsigned cp = b;
    // The block from 0xC0 lies in the same order as Unicode from U+0410: 0xC8 gives 0x410 + 8 =
    // U+0418, "И". High bytes outside this table become U+FFFD, so an unexpected one spoils the
    // comparison instead of passing unseen.
    if (b >= 0xC0)
      cp = 0x410 + (b - 0xC0);
    else if (b == 0xA8)
      cp = 0x401;
    else if (b == 0xB8)
      cp = 0x451;
    else if (b == 0xB9)
      cp = 0x2116;
    else if (b >= 0x80)
      cp = 0xFFFD;
    // U+0418 takes the two-byte form: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x18 = 0x98. Three bytes are
    // enough at most, as no code point above U+FFFD is made.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// GoogleTest builds a new fixture for each test, so no register or card state passes from one test
// to the next.
class HolderCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here makes GoogleTest skip the test body, so no program is run without its
    // reader.
    ASSERT_TRUE(Sim.Start(
        {"--com", "2", "--ports-dir", Dir.Path(), "--card", "fresh-1k", "--uid", Uid}, error))
        << error;
    std::filesystem::create_directories(Dir / "site");
    // The mode is set outright because the one given at creation depends on the umask.
    std::filesystem::permissions(Dir / "site", std::filesystem::perms(0755));
  }
  CommandResult Tarvik(std::vector<std::string> args, const std::vector<std::string>& more = {}) {
    args.insert(args.end(), more.begin(), more.end());
    // The register and the settings paths lead into the test's own directory, which keeps the
    // machine's real ones out of the result. No test here creates "no-keys".
    return RunProgram(BinPath("src/cli/tarvik"), args, {},
                      {{"TARVIK_PORTS_DIR", Dir.Path()},
                       {"TARVIK_JOURNAL", Dir / "journal.sqlite3"},
                       {"TARVIK_TEST_SITE_DIR", Dir / "site"},
                       {"XDG_CONFIG_HOME", Dir / "user"},
                       {"TARVIK_KEYS_FILE", Dir / "no-keys"}});
  }
  std::vector<std::string> Job(const char* name) {
    std::vector<std::string> args{name};
    args.insert(args.end(), Settings.begin(), Settings.end());
    return args;
  }
  // The layout's export, read back as a script would: the rows, and the file's bytes.
  CsvRows Export(const std::string& profile, char separator, std::string* bytes = nullptr) {
    // The file is named after the profile: a second export of "server" goes to the same path, and
    // the LibreOffice test finds excel-ru.csv by this name.
    const std::string file = Dir / (profile + ".csv");
    const CommandResult r = Tarvik({"journal", "export", "--profile", profile, "--out", file});
    // ASSERT_EQ cannot be used here, since it returns without a value and this method returns
    // rows.
    EXPECT_EQ(r.Status, 0) << r.Output;
    const std::string text = ReadFile(file);
    if (bytes != nullptr) *bytes = text;
    return ReadCsv(text, separator);
  }
  // The cells of `column` (found by its header) in every data row, unguarded.
  static std::vector<std::string> Column(const CsvRows& rows, const std::string& column) {
    std::vector<std::string> cells;
    if (rows.empty()) return cells;
    // When the header is missing, the index equals the header's length: the check below fails, and
    // rows no longer than the header add no cells. A layout written with "header = off" cannot be
    // read this way.
    const auto at = std::find(rows[0].begin(), rows[0].end(), column) - rows[0].begin();
    EXPECT_LT(static_cast<size_t>(at), rows[0].size()) << column;
    for (size_t i = 1; i < rows.size(); ++i)
      if (static_cast<size_t>(at) < rows[i].size())
        cells.push_back(Unguarded(rows[i][static_cast<size_t>(at)]));
    return cells;
  }

  // Sim is declared after Dir and so destroyed before it, while the directory object it was
  // started with still exists.
  TempDir Dir;
  SimProcess Sim;
};

TEST_F(HolderCli, TheHolderSurvivesTheRegisterTheListingAndEveryExport) {
  const CommandResult create = Tarvik(
      Job("create"), {"--holder", Name, "--department", Department, "--personnel-no", PersonnelNo});
  ASSERT_EQ(create.Status, 0) << create.Output;

  const CommandResult list = Tarvik({"journal", "list"});
  EXPECT_NE(list.Output.find("holder: " + Name + "; " + Department + "; " + PersonnelNo),
            std::string::npos)
      << list.Output;
  const CommandResult json = Tarvik({"journal", "list", "--json"});
  // JSON carries the name without the apostrophe guard; only its quotes are escaped.
  EXPECT_NE(json.Output.find(R"("holder":{"name":"=Иванов \"Ваня\"; Иван, ст.","department":)"),
            std::string::npos)
      << json.Output;

  // The server enrols the card that is out.
  const CsvRows out = Export("server", ',');
  // One header row and one card.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], (std::vector<std::string>{
                        "holder_name", "holder_department", "holder_personnel_no", "facility",
                        "code", "controller_decimal", "controller_hex", "uid", "status", "time"}));
  EXPECT_EQ(Column(out, "holder_name"), std::vector<std::string>{Name});
  EXPECT_EQ(Column(out, "holder_department"), std::vector<std::string>{Department});
  EXPECT_EQ(Column(out, "holder_personnel_no"), std::vector<std::string>{PersonnelNo});
  EXPECT_EQ(Column(out, "status"), std::vector<std::string>{"issued"});

  // The delete keeps whose card it was.
  const CommandResult del = Tarvik(Job("delete"));
  ASSERT_EQ(del.Status, 0) << del.Output;
  // The lower-case word has to match "Иванов" in the middle of the name, after the "=", so the
  // search ignores case in Cyrillic too.
  const CommandResult found = Tarvik({"journal", "list", "--holder", "иванов"});
  // The listing prints a line per record, so two newlines mean the create and the delete. The
  // delete was given no holder on its command line.
  EXPECT_EQ(std::count(found.Output.begin(), found.Output.end(), '\n'), 2) << found.Output;
  EXPECT_NE(found.Output.find("  delete  " + Uid), std::string::npos) << found.Output;
  EXPECT_NE(found.Output.find("  create  " + Uid), std::string::npos) << found.Output;
  EXPECT_EQ(Tarvik({"journal", "list", "--holder", "Петров"}).Output, "");

  const CsvRows withdrawn = Export("server", ',');
  // The card still has a single row, now withdrawn, while the csv and excel-ru layouts below have
  // a row for each of the two operations.
  EXPECT_EQ(Column(withdrawn, "status"), std::vector<std::string>{"withdrawn"});
  EXPECT_EQ(Column(withdrawn, "holder_name"), std::vector<std::string>{Name});

  std::string excelBytes;
  const CsvRows csv = Export("csv", ','), excel = Export("excel-ru", ';', &excelBytes);
  EXPECT_EQ(Column(csv, "holder_name"), (std::vector<std::string>{Name, Name}));
  EXPECT_EQ(Column(csv, "holder_department"), (std::vector<std::string>{Department, Department}));
  EXPECT_EQ(Column(excel, "Владелец"), (std::vector<std::string>{Name, Name}));
  // As the file has them: the formula and the UID go as text.
  EXPECT_NE(excelBytes.find(";\"'=Иванов \"\"Ваня\"\"; Иван, ст.\";"), std::string::npos);
  EXPECT_NE(excelBytes.find(";\"'" + Uid + "\";"), std::string::npos);
  // --csv is the csv layout.
  EXPECT_EQ(Tarvik({"journal", "export", "--csv", "-"}).Output,
            Tarvik({"journal", "export", "--profile", "csv"}).Output);
}

// What a spreadsheet makes of the export: LibreOffice opens it and saves it as CSV again;
// the guarded name comes out as the text it was, where an unguarded one would have run.
TEST_F(HolderCli, LibreOfficeKeepsTheFormulaLikeNameAsText) {
  const std::string soffice = "/usr/bin/soffice";
  if (!std::filesystem::exists(soffice))
    GTEST_SKIP() << "no LibreOffice (libreoffice-calc-nogui, scripts/setup.sh installs it)";
  ASSERT_EQ(Tarvik(Job("create"), {"--holder", Name}).Status, 0);
  std::string bytes;
  // The rows are not needed here; the call is made for the file it leaves in Dir, which
  // LibreOffice opens next.
  Export("excel-ru", ';', &bytes);
  // A profile directory of its own keeps the run apart from the user's LibreOffice settings and
  // any instance already open. In the filter options 59 is the semicolon, 34 the double quote and
  // 76 UTF-8. The output has the same file name as the input, so it goes to another directory.
  const CommandResult converted =
      RunProgram(soffice, {"-env:UserInstallation=file://" + (Dir / "lo-profile"), "--headless",
                           "--norestore", "--infilter=CSV:59,34,76,1", "--convert-to",
                           "csv:Text - txt - csv (StarCalc):59,34,76,1", "--outdir", Dir / "lo",
                           Dir / "excel-ru.csv"});
  ASSERT_EQ(converted.Status, 0) << converted.Output;
  const CsvRows rows = ReadCsv(ReadFile(Dir / "lo/excel-ru.csv"), ';');
  EXPECT_EQ(Column(rows, "Владелец"), std::vector<std::string>{Name});
  // Unlike the name, the UID is expected with its apostrophe still on, and with both leading
  // zeros.
  EXPECT_EQ(Column(rows, "UID"), std::vector<std::string>{"'" + Uid});
}

TEST_F(HolderCli, ASiteLayoutWritesItsColumnsDelimiterAndEncoding) {
  {
    // The inner block closes the stream, so the settings are on disk before the program starts.
    std::ofstream conf(Dir / "site/tarvik.conf");
    conf << "[export.payroll]\n"
            "columns = holder_personnel_no, holder_name, status, uid\n"
            "delimiter = ;\n"
            "encoding = windows-1251\n"
            "header = off\n"
            "[export.broken]\n"
            "columns = holder_name, salary\n";
  }
  std::filesystem::permissions(Dir / "site/tarvik.conf", std::filesystem::perms(0644));
  ASSERT_EQ(Tarvik(Job("create"), {"--holder", Name, "--personnel-no", PersonnelNo}).Status, 0);

  const CommandResult r = Tarvik({"journal", "export", "--profile", "payroll"});
  ASSERT_EQ(r.Status, 0) << r.Output;
  // The broken layout is named, and does not stop the others.
  EXPECT_NE(r.Output.find("\"broken\" не принят: неизвестный столбец \"salary\""),
            std::string::npos)
      << r.Output;
  // With no --out the export arrives in the same output as the message about the broken layout.
  // The personnel number is the first column and there is no header, so the export begins at
  // "0042".
  const std::string bytes = r.Output.substr(r.Output.find("0042"));
  // In Windows-1251 this byte is the capital "Р", which the name does not contain; a test name
  // with that letter would fail here.
  EXPECT_EQ(bytes.find("\xD0"), std::string::npos);  // no UTF-8 lead byte of Cyrillic
  EXPECT_EQ(FromWindows1251(bytes),
            "0042;\"'=Иванов \"\"Ваня\"\"; Иван, ст.\";issued;\"'" + Uid + "\"\r\n");

  // A refused layout is treated as one that does not exist: asking for it by name is a usage
  // error.
  const CommandResult unknown = Tarvik({"journal", "export", "--profile", "broken"});
  EXPECT_EQ(unknown.Status, 2) << unknown.Output;
  EXPECT_NE(unknown.Output.find("no export layout \"broken\""), std::string::npos);
}

TEST_F(HolderCli, AHolderTheRegisterWouldNotKeepIsAUsageError) {
  std::string longName;
  for (int i = 0; i < 201; ++i) longName += "я";
  // The long name is one character over the limit and 402 bytes long, so the "201" in the message
  // shows that characters are counted. 0xFF cannot occur anywhere in UTF-8.
  const struct {
    const char* Option;
    std::string Value;
    const char* Says;
  } cases[] = {
      {"--holder", longName, "не длиннее 200 символов (дано 201)"},
      {"--note", "две\nстроки", "управляющие символы"},
      {"--personnel-no", "\xFF", "не в кодировке UTF-8"},
  };
  for (const auto& c : cases) {
    const CommandResult r = Tarvik(Job("create"), {c.Option, c.Value});
    EXPECT_EQ(r.Status, 2) << c.Option << ": " << r.Output;
    EXPECT_NE(r.Output.find(std::string("option ") + c.Option + ": "), std::string::npos)
        << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
  }
  // Checked after all three refusals: had one of them come after the register was written to, a
  // record would be listed here.
  EXPECT_EQ(Tarvik({"journal", "list"}).Output, "");  // nothing was begun
}

}  // namespace
}  // namespace tarvik::test
