// `tarvik journal` as a script runs it: the real program on a real register file.
#include <fstream>
#include <sstream>

#include "JournalFixture.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

class JournalCli : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "journal.sqlite3";
    journal::Location where;
    std::string error;
    ASSERT_TRUE(journal::ParseLocation(path_, where, error));
    journal::SqlRegister reg(where);
    for (int code : {1, 2}) {
      RegisterResult<RegisterStarted> r = reg.Begin(RegisterBegin{
          register_job::Create, code == 1 ? "0A0B0C0D" : "11223344", CardOfKind("Чистая карта"),
          RegisterNumber{5, code, "00", "005/0000" + std::to_string(code),
                         "B" + std::to_string(code)}});
      ASSERT_TRUE(r) << r.Error;
      if (code == 1) {
        ASSERT_EQ(reg.Complete(r.Value->Id, RecordResult::Done, "OK",
                               {"Рабочая карта", true, 5, 1, "00", "005/00001", 1}),
                  "");
      }
    }
  }
  CommandResult Journal(std::vector<std::string> args, const std::string& where = {}) {
    args.insert(args.begin(), "journal");
    return RunProgram(BinPath("src/cli/tarvik"), args, {},
                      {{"TARVIK_JOURNAL", where.empty() ? path_ : where}});
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(JournalCli, ListFiltersAndJson) {
  CommandResult all = Journal({"list"});
  ASSERT_EQ(all.Status, 0) << all.Output;
  const size_t second = all.Output.find("11223344  005/00002  не завершено\n");
  const size_t first = all.Output.find("0A0B0C0D  005/00001  OK\n");
  EXPECT_NE(second, std::string::npos) << all.Output;
  EXPECT_NE(first, std::string::npos) << all.Output;
  EXPECT_LT(second, first);  // newest first

  CommandResult byNumber = Journal({"list", "--number", "005/00001", "--json"});
  ASSERT_EQ(byNumber.Status, 0) << byNumber.Output;
  EXPECT_EQ(byNumber.Output.find("11223344"), std::string::npos) << byNumber.Output;
  EXPECT_NE(byNumber.Output.find("\"uid\":\"0A0B0C0D\""), std::string::npos) << byNumber.Output;
  EXPECT_EQ(byNumber.Output.front(), '[');

  CommandResult byUid = Journal({"list", "--uid", "0a0b0c0d", "--since", "2000-01-01T00:00"});
  EXPECT_NE(byUid.Output.find("0A0B0C0D"), std::string::npos) << byUid.Output;
  EXPECT_EQ(byUid.Output.find("11223344"), std::string::npos) << byUid.Output;
  // The values may follow their options after '=' as well.
  EXPECT_EQ(Journal({"list", "--uid=0a0b0c0d", "--since=2000-01-01T00:00"}).Output, byUid.Output);
  EXPECT_EQ(Journal({"list", "--since", "2999-12-31"}).Output, "");
}

TEST_F(JournalCli, ExportToAFileAndToStandardOutput) {
  const std::string file = dir_ / "out.csv";
  CommandResult r = Journal({"export", "--csv", file});
  ASSERT_EQ(r.Status, 0) << r.Output;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("time,station,user,job,uid,facility,code,mask,number,result,", 0), 0u);
  EXPECT_NE(text.str().find(",create,0A0B0C0D,5,1,00,005/00001,OK,"), std::string::npos);
  CommandResult out = Journal({"export", "--csv", "-"});
  EXPECT_EQ(out.Status, 0);
  EXPECT_EQ(out.Output, text.str());
  EXPECT_EQ(Journal({"export", "--csv=-"}).Output, text.str());

  // A file that cannot be written: an error, and nothing left half-made.
  CommandResult bad = Journal({"export", "--csv", dir_ / "missing/out.csv"});
  EXPECT_EQ(bad.Status, 1) << bad.Output;
  EXPECT_NE(bad.Output.find("cannot write"), std::string::npos) << bad.Output;
}

TEST_F(JournalCli, WhereHidesThePassword) {
  CommandResult file = Journal({"where"});
  EXPECT_EQ(file.Status, 0);
  EXPECT_EQ(file.Output, path_ + "\n");
  CommandResult pg =
      Journal({"where"}, "postgresql://clerk:hunter2@db.example:5433/cards?password=x2");
  EXPECT_EQ(pg.Status, 0);
  EXPECT_EQ(pg.Output, "postgresql://clerk@db.example:5433/cards\n");
  EXPECT_EQ(Journal({"where"}, "none").Output, "none\n");
}

TEST_F(JournalCli, UsageErrorsAndAnUnreachableRegister) {
  struct Case {
    std::vector<std::string> Args;
    int Status;
    const char* Says;
  };
  const Case cases[] = {
      {{}, 2, "no subcommand"},
      {{"show"}, 2, "unknown subcommand"},
      {{"list", "--since", "15.12.2026"}, 2, "--since"},
      {{"list", "--since", "2026-13-01"}, 2, "--since"},
      {{"list", "--uid", "XYZ"}, 2, "--uid"},
      {{"list", "--number"}, 2, "needs a value"},
      {{"list", "--csv", "x"}, 2, "unknown option"},
      {{"export"}, 2, "--csv"},
      {{"export", "--json"}, 2, "unknown option"},
      {{"export", "--csv"}, 2, "tarvik journal: --csv needs a file name or -\n"},
      {{"export", "--csv", ""}, 2, "tarvik journal: --csv needs a file name or -\n"},
      {{"list", "--uid"}, 2, "tarvik journal: --uid needs a value\n"},
      {{"list", "--number", ""}, 2, "--number needs a number text"},
      {{"list", "recent"}, 2, "tarvik journal: unknown option for list: recent\n"},
      {{"where", "--json"}, 2, "tarvik journal: unknown option for where: --json\n"},
  };
  for (const Case& c : cases) {
    CommandResult r = Journal(c.Args);
    EXPECT_EQ(r.Status, c.Status) << r.Output;
    EXPECT_NE(r.Output.find(c.Says), std::string::npos) << r.Output;
  }
  CommandResult bad = Journal({"list"}, "ftp://x");
  EXPECT_EQ(bad.Status, 1);
  CommandResult gone =
      Journal({"list"}, "postgresql://u:topsecret@/d?host=" + dir_.Path() + "/nowhere");
  EXPECT_EQ(gone.Status, 1) << gone.Output;
  EXPECT_NE(gone.Output.find("Журнал карт недоступен (postgresql://u@/d?host="), std::string::npos)
      << gone.Output;
  EXPECT_EQ(gone.Output.find("topsecret"), std::string::npos) << gone.Output;
}

TEST(JournalCliHelp, TheCommandIsListed) {
  CommandResult r = RunProgram(BinPath("src/cli/tarvik"), {"--help"});
  EXPECT_NE(r.Output.find("  journal"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("keeps no register"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace tarvik::test
