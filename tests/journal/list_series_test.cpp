// `tarvik create --list` as an operator runs it: the real program against the simulator's
// stack of cards on a pseudo-terminal and a real register file. The register must end up
// with one record per person, in the list's order, each with its holder; the export must
// give them back.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "JournalFixture.h"
#include "support/Programs.h"
#include "support/XWindow.h"

namespace tarvik::test {
namespace {

const std::vector<std::string> Settings{"--key",         "A1.B2.C3.D4.E5.F6",
                                        "--work-sector", "3",
                                        "--format",      "1",
                                        "--facility",    "12",
                                        "--code",        "345"};

struct Issued {
  int Row;
  std::string Holder, Number, Uid;
};

class ListCli : public ::testing::Test {
 protected:
  void StartSim(int cards, const std::string& firstUid = "04001000") {
    std::string error;
    ASSERT_TRUE(Sim.Start({"--com", "2", "--ports-dir", Dir.Path(), "--stack",
                           std::to_string(cards), "--auto-swap", "300", "--uid", firstUid},
                          error))
        << error;
  }

  std::string WriteList(const std::string& name, const std::string& bytes) {
    const std::string path = Dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  CommandResult Tarvik(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"300", BinPath("src/cli/tarvik")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/timeout", argv, {},
                      {{"TARVIK_PORTS_DIR", Dir.Path()}, {"TARVIK_JOURNAL", Journal}});
  }
  CommandResult Create(const std::vector<std::string>& extra) {
    std::vector<std::string> args{"create"};
    args.insert(args.end(), Settings.begin(), Settings.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return Tarvik(args);
  }

  // The lines of the cards made, in the order printed.
  static std::vector<Issued> Rows(const std::string& output, int rows) {
    std::vector<Issued> made;
    const std::regex line("row: (\\d+)/(\\d+) holder: (.+) number: (\\S+) uid: ([0-9A-F]{8})");
    std::stringstream lines(output);
    for (std::string l; std::getline(lines, l);) {
      std::smatch m;
      if (!std::regex_match(l, m, line)) continue;
      EXPECT_EQ(std::stoi(m[2]), rows) << l;
      made.push_back({std::stoi(m[1]), m[3], m[4], m[5]});
    }
    return made;
  }

  // The register's create records, oldest first.
  std::vector<RegisterRecord> Creates() {
    journal::Location where;
    std::string error;
    EXPECT_TRUE(journal::ParseLocation(Journal, where, error)) << error;
    journal::SqlRegister reg(where);
    RegisterResult<std::vector<RegisterRecord>> list = reg.List({});
    EXPECT_TRUE(list) << list.Error;
    std::vector<RegisterRecord> creates;
    for (const RegisterRecord& r : list.Value.value_or(std::vector<RegisterRecord>{}))
      if (r.Job == "create") creates.insert(creates.begin(), r);
    return creates;
  }

  TempDir Dir;
  SimProcess Sim;
  std::string Journal = Dir / "journal.sqlite3";
};

std::string Two(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

TEST_F(ListCli, ThirtyPeopleGetThirtyCardsInListOrderAndTheExportGivesThemBack) {
  // Semicolons and a BOM, as a spreadsheet saves it; row 10 has its own code, row 20 its
  // own facility; the other rows take the register's next code of the list's facility.
  std::string csv = "\xEF\xBB\xBFТабельный номер;ФИО;Подразделение;Фасилити;Код\r\n";
  std::vector<std::string> numbers;
  for (int i = 1; i <= 30; ++i) {
    const std::string facility = i == 20 ? "13" : "";
    const std::string code = i == 10 ? "500" : "";
    csv += "T" + Two(i) + ";\"Сотрудник " + Two(i) + ", И. И.\";Цех " + std::to_string(i % 3) +
           ";" + facility + ";" + code + "\r\n";
    const int expected = i < 10 ? i - 1 : i < 20 ? 500 + (i - 10) : i == 20 ? 0 : 510 + (i - 21);
    char text[16];
    std::snprintf(text, sizeof text, "%03d/%05d", i == 20 ? 13 : 12, expected);
    numbers.push_back(text);
  }
  const std::string list = WriteList("people.csv", csv);
  StartSim(30);
  const CommandResult r = Create({"--list", list});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("list: " + list + " (UTF-8 BOM, ';'), rows: 30\n"), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("info: Выпуск по списку завершён. Строк: 30, сделано карт: 30, "
                          "пропущено: 0, осталось: 0\n"),
            std::string::npos)
      << r.Output;
  const std::vector<Issued> made = Rows(r.Output, 30);
  ASSERT_EQ(made.size(), 30u) << r.Output;
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(made[i].Row, i + 1);
    EXPECT_EQ(made[i].Holder, "Сотрудник " + Two(i + 1) + ", И. И.");
    EXPECT_EQ(made[i].Number, numbers[i]) << i;
  }

  const std::vector<RegisterRecord> records = Creates();
  ASSERT_EQ(records.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(records[i].Outcome, "OK") << i;
    EXPECT_EQ(records[i].Uid, made[i].Uid) << i;
    EXPECT_EQ(records[i].Holder.Name, made[i].Holder) << i;
    EXPECT_EQ(records[i].Holder.PersonnelNo, "T" + Two(i + 1)) << i;
    EXPECT_EQ(records[i].Holder.Department, "Цех " + std::to_string((i + 1) % 3)) << i;
    ASSERT_TRUE(records[i].Number.has_value()) << i;
    EXPECT_EQ(records[i].Number->Number, numbers[i]) << i;
  }

  const CommandResult exported = Tarvik({"journal", "list", "--json"});
  ASSERT_EQ(exported.Status, 0) << exported.Output;
  QJsonParseError error;
  const QJsonDocument json =
      QJsonDocument::fromJson(QByteArray::fromStdString(exported.Output), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << exported.Output;
  std::vector<std::pair<std::string, std::string>> back;  // holder, number; oldest first
  for (const QJsonValue& v : json.array()) {
    const QJsonObject record = v.toObject();
    if (record["job"].toString() != "create") continue;
    back.insert(back.begin(), {record["holder"].toObject()["name"].toString().toStdString(),
                               record["number"].toString().toStdString()});
  }
  ASSERT_EQ(back.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(back[i].first, made[i].Holder) << i;
    EXPECT_EQ(back[i].second, numbers[i]) << i;
  }
  // Everything done: the progress file has a line per row.
  std::ifstream progress(list + ".progress");
  int lines = 0;
  for (std::string l; std::getline(progress, l);) lines += l.find(" done ") != std::string::npos;
  EXPECT_EQ(lines, 30);
}

// A person who has a card already is asked about; without a terminal the answer is
// Cancel and the row is passed over. A list stopped by a failed card, resumed, issues only
// the rows it had left, and does not ask about the passed-over row again.
TEST_F(ListCli, AHolderWithACardIsAskedAboutAndAResumedListIssuesOnlyTheRowsLeft) {
  StartSim(1);
  CommandResult r = Create({"--list", WriteList("first.csv", "ФИО\nИванов И. И.\n")});
  ASSERT_EQ(r.Status, 0) << r.Output;
  ASSERT_EQ(Sim.Stop(), 0);

  const std::string list = WriteList("second.csv",
                                     "holder,department\nИванов И. И.,Склад\nСидоров С. С.,Склад\n"
                                     "Козлов К. К.,Цех\nОрлов О. О.,Цех\n");
  StartSim(3, "05001000");
  // The first card's number block is answered and never written.
  ASSERT_EQ(Sim.Ask("fault hollow-write 0 12"), "ok fault hollow-write 0 12");
  r = Create({"--list", list, "--on-error", "stop"});
  EXPECT_EQ(r.Status, 1) << r.Output;
  EXPECT_NE(r.Output.find("question: Строка 1: у владельца «Иванов И. И.» уже есть карта "
                          "012/00000 (карта 04001000"),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("row: 1/4 holder: Иванов И. И. skipped\n"), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("error: row 2, card 05001000: Ошибка записи\n"), std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("Строк: 4, сделано карт: 0, пропущено: 1, осталось: 3\n"),
            std::string::npos)
      << r.Output;
  EXPECT_TRUE(Rows(r.Output, 4).empty()) << r.Output;
  ASSERT_EQ(Sim.Stop(), 0);

  StartSim(3, "06001000");
  r = Create({"--list", list, "--resume"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(r.Output.find("question:"), std::string::npos) << r.Output;
  const std::vector<Issued> made = Rows(r.Output, 4);
  ASSERT_EQ(made.size(), 3u) << r.Output;
  const char* const names[] = {"Сидоров С. С.", "Козлов К. К.", "Орлов О. О."};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(made[i].Row, i + 2);
    EXPECT_EQ(made[i].Holder, names[i]);
  }
  EXPECT_NE(r.Output.find("Строк: 4, сделано карт: 3, пропущено: 1, осталось: 0\n"),
            std::string::npos)
      << r.Output;

  // One card each, Иванов's from the first list; the failed one is on record as failed.
  std::vector<std::string> holders;
  for (const RegisterRecord& record : Creates())
    if (record.Outcome == "OK") holders.push_back(record.Holder.Name);
  EXPECT_EQ(holders, (std::vector<std::string>{"Иванов И. И.", "Сидоров С. С.", "Козлов К. К.",
                                               "Орлов О. О."}));
}

TEST_F(ListCli, ABadListIssuesNothingAndNamesEveryError) {
  StartSim(1);
  const std::string list = WriteList("bad.csv", "ФИО;Код\nИванов;x\n;5\n");
  const CommandResult r = Create({"--list", list});
  EXPECT_EQ(r.Status, 2) << r.Output;
  EXPECT_NE(r.Output.find("(UTF-8, ';'): nothing is issued from a list with errors:\n"
                          "  Строка 1, столбец «Код»: «x» — не число от 0 до 65535\n"
                          "  Строка 2, столбец «Владелец»: пусто\n"),
            std::string::npos)
      << r.Output;
  EXPECT_EQ(r.Output.find("reader:"), std::string::npos) << r.Output;
  EXPECT_TRUE(Creates().empty());
  EXPECT_NE(Create({"--list", list, "--count", "2"}).Output.find("--count and --list exclude"),
            std::string::npos);
  EXPECT_NE(Create({"--resume"}).Output.find("--resume goes with --list"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::test
