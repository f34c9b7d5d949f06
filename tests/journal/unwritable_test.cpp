// A register that cannot be written: the job gets a text naming the register (never its
// password) and nothing is begun; once the register is back the same program goes on.
#include <sys/stat.h>

#include "JournalFixture.h"
#include "NobodyFixture.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

RegisterBegin ACreate(int64_t code) {
  return RegisterBegin{register_job::Create, "A1B2C3D4", CardOfKind("Чистая карта"),
                       RegisterNumber{1, code, "", "1:" + std::to_string(code), "00"}};
}

std::string PgScript() { return std::string(TARVIK_TEST_PG_SCRIPT); }

// Its own server, since this test stops it under the register's feet.
TEST(UnwritableRegister, PostgresStoppedThenBack) {
  TempDir parent;
  const std::string dir = parent / "pg";
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
  }
  ASSERT_EQ(RunProgram("/bin/sh", {PgScript(), "init", dir}).Status, 0);
  struct Cleanup {
    std::string Dir;
    ~Cleanup() { RunProgram("/bin/sh", {PgScript(), "destroy", Dir}); }
  } cleanup{dir};

  const std::string secret = "Pa55w0rd-kept-quiet";
  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(
      "postgresql://tarvik:" + secret + "@/postgres?host=" + dir + "&connect_timeout=5", where,
      error));
  journal::SqlRegister reg(where);
  EXPECT_EQ(reg.Where().find(secret), std::string::npos);
  RegisterResult<RegisterStarted> first = reg.Begin(ACreate(1));
  ASSERT_TRUE(first) << first.Error;

  ASSERT_EQ(RunProgram("/bin/sh", {PgScript(), "stop", dir}).Status, 0);
  for (int code : {2, 3}) {  // the broken connection, then a refused new one
    RegisterResult<RegisterStarted> r = reg.Begin(ACreate(code));
    ASSERT_FALSE(r);
    EXPECT_NE(r.Error.find("Журнал карт недоступен (" + reg.Where() + ")"), std::string::npos)
        << r.Error;
    EXPECT_EQ(r.Error.find(secret), std::string::npos) << r.Error;
  }
  const std::string complete = reg.Complete(first.Value->Id, RecordResult::Done, "OK", {});
  EXPECT_NE(complete.find(reg.Where()), std::string::npos) << complete;
  EXPECT_FALSE(reg.FindIssued("00"));
  EXPECT_FALSE(reg.List({}));

  ASSERT_EQ(RunProgram("/bin/sh", {PgScript(), "start", dir}).Status, 0);
  EXPECT_EQ(reg.Complete(first.Value->Id, RecordResult::Done, "OK", {}), "");
  RegisterResult<RegisterStarted> back = reg.Begin(ACreate(4));
  ASSERT_TRUE(back) << back.Error;
  RegisterResult<std::vector<RegisterRecord>> all = reg.List({});
  ASSERT_TRUE(all) << all.Error;
  ASSERT_EQ(all.Value->size(), 2u);  // nothing half-written while it was away
  EXPECT_EQ((*all.Value)[1].Outcome, "OK");
}

// Returns what went wrong, empty when all held.
std::string ReadOnlyScenario(const std::string& dir) {
  const std::string path = dir + "/journal.sqlite3";
  journal::Location where;
  std::string error;
  if (!journal::ParseLocation(path, where, error)) return error;
  journal::SqlRegister reg(where);
  RegisterResult<RegisterStarted> first = reg.Begin(ACreate(1));
  if (!first) return "first begin: " + first.Error;
  // Read-only file and folder, as a register copied from a CD or a wrong owner would be.
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) chmod(f.c_str(), 0444);
  chmod(dir.c_str(), 0555);
  journal::SqlRegister other(where);  // a program started while it is so
  for (journal::SqlRegister* r : {&reg, &other}) {
    RegisterResult<RegisterStarted> refused = r->Begin(ACreate(2));
    if (refused) return "a read-only register took a record";
    if (refused.Error.find("Журнал карт недоступен (" + path + ")") == std::string::npos)
      return "error does not name the register: " + refused.Error;
  }
  if (reg.Complete(first.Value->Id, RecordResult::Done, "OK", {}).empty())
    return "completed a read-only record";
  chmod(dir.c_str(), 0755);
  for (const std::string& f : {path, path + "-wal", path + "-shm"}) chmod(f.c_str(), 0644);
  if (std::string e = reg.Complete(first.Value->Id, RecordResult::Done, "OK", {}); !e.empty())
    return "after: " + e;
  RegisterResult<RegisterStarted> back = other.Begin(ACreate(3));
  if (!back) return "after: " + back.Error;
  RegisterResult<std::vector<RegisterRecord>> all = reg.List({});
  if (!all || all.Value->size() != 2) return "after: records lost or added";
  return {};
}

// Root writes read-only files regardless, so as root the scenario runs as "nobody".
TEST(UnwritableRegister, SqliteReadOnlyThenBack) {
  TempDir dir;
  EXPECT_EQ(RunAsNobody(dir.Path(), ReadOnlyScenario), "");
}

TEST(UnwritableRegister, AFolderThatCannotBeMadeIsNamed) {
  TempDir dir;
  const std::string blocker = dir / "file";
  {
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(blocker + "/tarvik/journal.sqlite3", where, error));
  journal::SqlRegister reg(where);
  RegisterResult<RegisterStarted> r = reg.Begin(ACreate(1));
  ASSERT_FALSE(r);
  EXPECT_NE(r.Error.find(blocker + "/tarvik/journal.sqlite3"), std::string::npos) << r.Error;
}

}  // namespace
}  // namespace tarvik::test
