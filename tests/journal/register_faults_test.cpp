// A register in trouble: another desk holding its lock, a damaged file, a full disk, a file
// this account may only read. Each is told in the operator's words, and nothing is passed off
// as whole that is not.
#include <sys/mount.h>
#include <sys/stat.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "JournalFixture.h"
#include "NobodyFixture.h"
#include "journal/RegisterErrors.h"
#include "link/TickSource.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

using journal::BusyText;

RegisterBegin ACreate(int64_t code) {
  return RegisterBegin{
      register_job::Create, "A1B2C3D4", CardOfKind("Чистая карта"),
      RegisterNumber{1, code, "", "1:" + std::to_string(code), "B" + std::to_string(code)}};
}

RegisterResult<RegisterNumber> Made(int64_t code) {
  return {RegisterNumber{1, code, "", "1:" + std::to_string(code), "C" + std::to_string(code)}, {}};
}

// A clock that moves on by `step` each time it is read.
class SteppingTicks final : public TickSource {
 public:
  explicit SteppingTicks(uint32_t step) : step_(step) {}
  uint32_t Milliseconds() override { return now_ += step_; }

 private:
  uint32_t now_ = 0, step_;
};

// The connection the register in `where` keeps open in this process, for what a test does to
// it behind the register's back.
QSqlDatabase RegisterConnection() {
  QString last;
  for (const QString& name : QSqlDatabase::connectionNames())
    if (name.startsWith("tarvik-register-") &&
        (last.isEmpty() || name.mid(16).toInt() > last.mid(16).toInt()))
      last = name;
  return QSqlDatabase::database(last, false);
}

using RegisterLocks = RegisterBackendTest;

TEST_P(RegisterLocks, AHeldLockEndsInTheBusyWordsOrWhenStopped) {
  auto reg = Open();
  ASSERT_EQ(reg->Open(), "");
  const auto next = [&] { return reg->BeginNextCode(ACreate(0), RegisterSeries{1, "C0"}, Made); };
  const auto begin = [&] { return reg->Begin(ACreate(7)); };
  {
    LockHolder other(where_);
    // The limit passes on a clock that moves 4 s a look: a few attempts of 50 ms each.
    SteppingTicks clock(4000);
    reg->Wait = {std::chrono::milliseconds(15000), std::chrono::milliseconds(50), &clock};
    for (const auto& call : {std::function(next), std::function(begin)}) {
      const RegisterResult<RegisterStarted> r = call();
      ASSERT_FALSE(r);
      EXPECT_EQ(r.Error, BusyText);
    }
    // On a clock that stands still only the operator ends the wait: at the third question.
    ManualTicks still;
    reg->Wait.Clock = &still;
    int asked = 0;
    reg->StopWaitingWhen([&] { return ++asked == 3; });
    for (const auto& call : {std::function(next), std::function(begin)}) {
      asked = 0;
      const RegisterResult<RegisterStarted> r = call();
      ASSERT_FALSE(r);
      EXPECT_EQ(r.Error, BusyText);
      EXPECT_EQ(asked, 3);
    }
  }
  // The lock gone, the same register goes on, and nothing of the waits was written.
  reg->StopWaitingWhen({});
  reg->Wait = {};
  const RegisterResult<RegisterStarted> r = next();
  ASSERT_TRUE(r) << r.Error;
  EXPECT_EQ(r.Value->Number.Code, 0);
  EXPECT_EQ(reg->List({}).Value->size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Stores, RegisterLocks, ::testing::Values("sqlite", "postgres"),
                         BackendName);

TEST(PostgresConnection, KeepalivesUnlessTheUriSetsThem) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> Given;
    std::vector<std::string> Has, HasNot;
  };
  const Case cases[] = {
      {{},
       {"keepalives=1", "keepalives_idle=20", "keepalives_interval=5", "keepalives_count=3",
        "connect_timeout=10"},
       {}},
      {{{"keepalives_idle", "60"}, {"connect_timeout", "3"}, {"sslmode", "require"}},
       {"keepalives_idle=60", "keepalives_count=3", "connect_timeout=3", "sslmode=require"},
       {"keepalives_idle=20", "connect_timeout=10"}},
  };
  for (const Case& c : cases) {
    const std::string options = ";" + journal::PostgresConnectOptions(c.Given) + ";";
    for (const std::string& o : c.Has)
      EXPECT_NE(options.find(";" + o + ";"), std::string::npos) << options;
    for (const std::string& o : c.HasNot)
      EXPECT_EQ(options.find(";" + o + ";"), std::string::npos) << options;
  }
}

// A register of a few thousand records, pages in the middle of its file overwritten.
class DamagedRegister : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "journal.sqlite3";
    {
      journal::Location where;
      std::string error;
      ASSERT_TRUE(journal::ParseLocation(path_, where, error));
      journal::SqlRegister reg(where);
      ASSERT_EQ(reg.Open(), "");
    }
    ASSERT_EQ(
        RunSql(path_, {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "3000) INSERT INTO card_records (time_utc, station, user_name, job, uid, "
                       "version, result_code, message) SELECT '2026-01-01T00:00:00Z', 'desk', "
                       "'op', 'create', printf('%08X', i), '1', 1, printf('%0100d', i) FROM n",
                       "PRAGMA wal_checkpoint(TRUNCATE)"}),
        "");
    const auto size = std::filesystem::file_size(path_);
    // A few pages, so that a page of the records is among them, not only the indexes'.
    const std::uintmax_t page = 4096, at = (size / page / 2) * page;
    std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    for (std::uintmax_t i = 0; i < 4 * page; ++i) file.put(static_cast<char>((i * 37 + 11) & 0xff));
    ASSERT_TRUE(file.good());
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(DamagedRegister, SaysSoWithTheFileAndTheCheckAndListsNothing) {
  std::string finding;
  ASSERT_EQ(RunSql(path_, {"PRAGMA integrity_check"}, &finding), "");
  ASSERT_NE(finding, "ok");

  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(path_, where, error));
  journal::SqlRegister reg(where);
  const RegisterResult<std::vector<RegisterRecord>> all = reg.List({});
  ASSERT_FALSE(all) << all.Value->size() << " records";
  EXPECT_EQ(all.Error.rfind("Журнал карт повреждён (" + path_ + "): ", 0), 0u) << all.Error;
  EXPECT_NE(all.Error.find(finding), std::string::npos) << all.Error;

  const std::string out = dir_ / "out.csv";
  const std::vector<std::vector<std::string>> commands = {
      {"journal", "list"},
      {"journal", "list", "--json"},
      {"journal", "export", "--csv", "-"},
      {"journal", "export", "--csv", out},
      {"journal", "export", "--profile", "server", "--out", out},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args.back());
    const CommandResult r =
        RunProgram(BinPath("src/cli/tarvik"), args, {}, {{"TARVIK_JOURNAL", path_}});
    EXPECT_EQ(r.Status, 1) << r.Output;
    EXPECT_NE(r.Output.find("Журнал карт повреждён (" + path_ + ")"), std::string::npos)
        << r.Output;
    EXPECT_EQ(r.Output.find("0000"), std::string::npos) << r.Output;  // no record's UID
    EXPECT_EQ(r.Output.find("exported"), std::string::npos) << r.Output;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// A disk that fills up while the register is in use: SQLite's own page limit on the
// register's connection stands for it.
TEST(FullDisk, AWriteThatFindsNoRoomSaysSo) {
  TempDir dir;
  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(dir / "journal.sqlite3", where, error));
  journal::SqlRegister reg(where);
  const auto fill = [&](const std::function<RegisterResult<RegisterStarted>(int)>& call) {
    ASSERT_EQ(reg.Open(), "");  // again after a failure, which drops the connection
    QSqlQuery q(RegisterConnection());
    ASSERT_TRUE(q.exec("PRAGMA page_count") && q.next());
    ASSERT_TRUE(q.exec("PRAGMA max_page_count = " + q.value(0).toString()));
    for (int code = 1; code < 500; ++code) {
      const RegisterResult<RegisterStarted> r = call(code);
      if (r) continue;
      EXPECT_EQ(r.Error, "Журнал карт недоступен (" + reg.Where() + "): диск заполнен");
      return;
    }
    ADD_FAILURE() << "the page limit was never reached";
  };
  fill([&](int code) {
    RegisterBegin b = ACreate(code);
    b.Holder.Note = std::string(400, 'x');
    return reg.Begin(b);
  });
  fill([&](int) {
    RegisterBegin b = ACreate(0);
    b.Holder.Note = std::string(400, 'y');
    return reg.BeginNextCode(b, RegisterSeries{2, "C0"}, Made);
  });
  // The connection dropped with the limit, the register takes records again.
  EXPECT_TRUE(reg.Begin(ACreate(999)));
}

// A small file system, mounted for the test and filled up on demand. Root only.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, const char* size) : path_(path) {
    EXPECT_EQ(::mkdir(path.c_str(), 0755), 0);
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, size) == 0;
    EXPECT_TRUE(mounted_) << std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  void Fill() const {
    std::ofstream filler(path_ + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A new register on a disk with no room at all: told at the first attempt.
TEST(FullDisk, ANewRegisterOnAFullDiskSaysSoAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir dir;
  const std::string mount = dir / "small";
  const SmallDisk disk(mount, "size=64k");
  disk.Fill();
  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(mount + "/journal.sqlite3", where, error));
  journal::SqlRegister reg(where);
  int asked = 0;
  reg.StopWaitingWhen([&] {
    ++asked;
    return false;
  });
  const RegisterResult<RegisterStarted> r = reg.Begin(ACreate(1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.Error, "Журнал карт недоступен (" + reg.Where() + "): диск заполнен");
  EXPECT_EQ(asked, 0);  // not taken for a busy file and tried again
}

// The server's disk fills up: its own words for it are told as a full disk.
TEST(FullDisk, APostgresServerWithNoRoomSaysSo) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir parent;
  ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
  const std::string mount = parent / "small";
  const SmallDisk disk(mount, "size=96m");
  const std::string dir = mount + "/pg", script = TARVIK_TEST_PG_SCRIPT;
  ASSERT_EQ(RunProgram("/bin/sh", {script, "init", dir}).Status, 0);
  struct Cleanup {
    std::string Script, Dir;
    ~Cleanup() { RunProgram("/bin/sh", {Script, "destroy", Dir}); }
  } cleanup{script, dir};
  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation("postgresql://tarvik@/postgres?host=" + dir, where, error));
  journal::SqlRegister reg(where);
  ASSERT_EQ(reg.Open(), "");
  disk.Fill();
  for (int code = 1; code < 2000; ++code) {
    RegisterBegin b = ACreate(code);
    b.Holder.Note = std::string(2000, 'x');
    const RegisterResult<RegisterStarted> r = reg.Begin(b);
    if (r) continue;
    EXPECT_EQ(r.Error, "Журнал карт недоступен (" + reg.Where() + "): диск заполнен");
    return;
  }
  ADD_FAILURE() << "the server never ran out of room";
}

// Returns what went wrong, empty when all held.
std::string ReadOnlyListScenario(const std::string& dir) {
  const std::string path = dir + "/journal.sqlite3";
  journal::Location where;
  std::string error;
  if (!journal::ParseLocation(path, where, error)) return error;
  for (bool stillOpen : {false, true}) {
    const std::string label = stillOpen ? "another program has it open: " : "closed: ";
    chmod(dir.c_str(), 0755);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const std::string f = path + suffix;
      chmod(f.c_str(), 0644);
      if (!stillOpen) std::filesystem::remove(f);
    }
    auto writer = std::make_unique<journal::SqlRegister>(where);
    for (int code : {1, 2})
      if (RegisterResult<RegisterStarted> r = writer->Begin(ACreate(code)); !r)
        return label + r.Error;
    if (!stillOpen) writer.reset();  // the last to close folds the log into the file
    for (const char* suffix : {"", "-wal", "-shm"}) chmod((path + suffix).c_str(), 0444);
    chmod(dir.c_str(), 0555);

    journal::SqlRegister reader(where);
    const RegisterResult<std::vector<RegisterRecord>> all = reader.List({});
    if (!all) return label + all.Error;
    if (all.Value->size() != (stillOpen ? 4u : 2u))
      return label + std::to_string(all.Value->size()) + " records listed";
    const RegisterResult<RegisterStarted> refused = reader.Begin(ACreate(3));
    if (refused) return label + "a read-only register took a record";
    if (refused.Error.find("Журнал карт недоступен (" + path + ")") == std::string::npos)
      return label + "refusal does not name the register: " + refused.Error;
    if (!stillOpen && std::filesystem::exists(path + "-shm")) return label + "made a -shm file";
  }
  chmod(dir.c_str(), 0755);
  return {};
}

// Root reads and writes regardless, so as root the scenario runs as "nobody".
TEST(ReadOnlyRegister, AFileInAReadOnlyFolderIsListedAndNotWritten) {
  TempDir dir;
  EXPECT_EQ(RunAsNobody(dir.Path(), ReadOnlyListScenario), "");
}

}  // namespace
}  // namespace tarvik::test
