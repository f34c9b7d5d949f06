// The register that the accounts of one machine share by default: used when its folder is
// there and this account may write in it, else the account's own and said to be so. On
// POSIX, as root: real `tarvik` programs as separate accounts, each on its own simulated
// reader, issuing into it in turn; an account that may not write the register is refused
// with the account and the group it takes, and leaves nothing that would lock out the rest.
#include <QDir>

#include "JournalFixture.h"
#include "journal/SharedRegister.h"
#include "support/ScopedEnv.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>

#include "NobodyFixture.h"
#include "support/Programs.h"
#endif

namespace tarvik::test {
namespace {

// The default register follows the shared folder: there and writable, missing, or closed to
// this account; a register that is named wins whatever the folder.
TEST(DefaultRegister, SharedWhenItsFolderMayBeWrittenElsePrivate) {
  TempDir dir;
  const std::string shared = dir / "shared";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(shared)));
  ScopedEnv data("XDG_DATA_HOME", dir / "home");
  ScopedEnv site("TARVIK_TEST_SITE_DIR", dir / "site");
  UnsetEnv("TARVIK_JOURNAL");
#ifdef _WIN32
  const std::string own = GetEnv("LOCALAPPDATA") + "\\tarvik\\journal.sqlite3";
  const std::string inShared = shared + "\\journal.sqlite3";
#else
  const std::string own = dir / "home/tarvik/journal.sqlite3";
  const std::string inShared = shared + "/journal.sqlite3";
#endif
  struct Case {
    std::string Folder;
    std::string Path;
    bool Private;
  };
  const Case cases[] = {{shared, inShared, false}, {dir / "missing", own, true}};
  for (const Case& c : cases) {
    ScopedEnv folder("TARVIK_TEST_REGISTER_DIR", c.Folder);
    journal::Location where;
    std::string error;
    ASSERT_TRUE(journal::LocationInForce(where, error)) << error;
    EXPECT_EQ(where.Path, c.Path) << c.Folder;
    EXPECT_EQ(where.Private, c.Private) << c.Folder;
    EXPECT_EQ(journal::DefaultJournalPath(), c.Path);
    ScopedEnv named("TARVIK_JOURNAL", dir / "named.sqlite3");
    ASSERT_TRUE(journal::LocationInForce(where, error)) << error;
    EXPECT_FALSE(where.Private) << c.Folder;
  }
#ifndef _WIN32
  // A folder this account may only read, as /var/lib/tarvik is to an account outside its
  // group: the account's own register. Root may write anywhere, so this runs as nobody.
  ::chmod(shared.c_str(), 0555);
  ScopedEnv folder("TARVIK_TEST_REGISTER_DIR", shared);
  EXPECT_EQ(RunAsNobody(dir.Path(),
                        [&](const std::string&) -> std::string {
                          const journal::DefaultRegister d = journal::DefaultRegisterFile();
                          if (d.Shared || d.Path != own)
                            return "a closed folder was used: " + d.Path;
                          return {};
                        }),
            "");
#endif
}

#ifndef _WIN32

// Ids no account of the machine has: the accounts need no entry in /etc/passwd.
constexpr gid_t DeskGroup = 62100;
struct Account {
  uid_t Uid;
  bool InGroup;
  const char* Login;
};
constexpr Account DeskA{62101, true, "desk-a"}, DeskB{62102, true, "desk-b"},
    Stranger{62103, false, "stranger"};

std::string ModeOf(const std::string& path, gid_t* group = nullptr) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  if (group) *group = st.st_gid;
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// One desk of an account: its simulator on a ports folder of its own, the reader's
// pseudo-terminal given to the account, and a home folder of its own.
class Desk {
 public:
  Desk(const TempDir& dir, const Account& who, int com, const std::string& uid)
      : who_(who),
        ports_(dir / (std::string(who.Login) + "-ports")),
        home_(dir / (std::string(who.Login) + "-home")) {
    for (const std::string& d : {ports_, home_}) ::mkdir(d.c_str(), 0755);
    (void)!::chown(home_.c_str(), who.Uid, who.Uid);
    std::string error;
    Started = sim_.Start(
        {"--com", std::to_string(com), "--ports-dir", ports_, "--card", "fresh-1k", "--uid", uid},
        error);
    EXPECT_TRUE(Started) << error;
    const std::string pty = sim_.ReadyLine.substr(sim_.ReadyLine.rfind(' ') + 1);
    if (Started) (void)!::chown(pty.c_str(), who.Uid, who.Uid);
  }
  ~Desk() { sim_.Ask("quit"); }

  // `tarvik ARGS` as the account, in a bare environment of its own plus `env`.
  CommandResult Run(std::vector<std::string> args, const std::vector<std::string>& env,
                    const std::vector<std::string>& more = {}) const {
    std::vector<std::string> all{
        "--reuid=" + std::to_string(who_.Uid),
        "--regid=" + std::to_string(who_.Uid),
        who_.InGroup ? "--groups=" + std::to_string(DeskGroup) : "--clear-groups",
        "/usr/bin/env",
        "-i",
        "PATH=/usr/bin:/bin",
        "LANG=C.UTF-8",
        "HOME=" + home_,
        "USER=" + std::string(who_.Login),
        "TARVIK_PORTS_DIR=" + ports_,
        "TARVIK_KEYS_FILE=" + home_ + "/no-keys"};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(BinPath("src/cli/tarvik"));
    all.insert(all.end(), args.begin(), args.end());
    all.insert(all.end(), more.begin(), more.end());
    return RunProgram("/usr/bin/setpriv", all);
  }
  // A fresh card on the reader.
  void Next(const std::string& uid) {
    EXPECT_EQ(sim_.Ask("place fresh-1k " + uid).rfind("ok placed", 0), 0u);
  }

  bool Started = false;

 private:
  Account who_;
  std::string ports_, home_;
  SimProcess sim_;
};

const std::vector<std::string> Create{
    "create",        "--facility", "30",       "--code", "next", "--key", "A1.B2.C3.D4.E5.F6",
    "--work-sector", "3",          "--format", "1"};

// The code a create printed, -1 when it printed none.
int CodeOf(const CommandResult& r) {
  const size_t at = r.Output.find("\ncode: ");
  return r.Status == 0 && at != std::string::npos ? std::atoi(r.Output.c_str() + at + 7) : -1;
}

class SharedRegister : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "switches between accounts: run as root";
    // The build tree must be open to other accounts (scripts/unprivileged-tests.sh does so).
    if (RunProgram("/usr/bin/setpriv", {"--reuid=62101", "--regid=62101", "--clear-groups",
                                        "/usr/bin/test", "-x", BinPath("src/cli/tarvik")})
            .Status != 0)
      GTEST_SKIP() << "other accounts may not run " << BinPath("src/cli/tarvik");
    // The desks' programs inherit it: a desktop session's, which takes the group's writing
    // away from what is made unless the program puts it back.
    umask_ = ::umask(022);
    ::chmod(dir_.Path().c_str(), 0755);
    // As the package makes it: root's, the desk group's to write, its group handed down.
    ::mkdir(shared_.c_str(), 0700);
    ASSERT_EQ(::chown(shared_.c_str(), 0, DeskGroup), 0);
    ASSERT_EQ(::chmod(shared_.c_str(), 02770), 0);
    ::mkdir((dir_ / "site").c_str(), 0755);
  }
  void TearDown() override {
    if (umask_) ::umask(*umask_);
  }
  // The register in force is the default one, in the shared folder given.
  std::vector<std::string> Default() const {
    return {"TARVIK_TEST_REGISTER_DIR=" + shared_, "TARVIK_TEST_SITE_DIR=" + dir_ / "site"};
  }
  std::vector<std::string> Named(const std::string& path) const {
    std::vector<std::string> env = Default();
    env.push_back("TARVIK_JOURNAL=" + path);
    return env;
  }
  // `rounds` cards from each desk in turn; false when one was not issued.
  bool Alternate(Desk& a, Desk& b, int rounds, std::set<int>& codes, const std::string& tag) {
    for (int i = 0; i < rounds; ++i) {
      for (Desk* desk : {&a, &b}) {
        const CommandResult r = desk->Run(Create, Default());
        const int code = CodeOf(r);
        EXPECT_GE(code, 0) << r.Output;
        if (code < 0) return false;
        EXPECT_TRUE(codes.insert(code).second) << "code " << code << " issued twice";
        desk->Next(std::string(desk == &a ? "A" : "B") + tag + std::to_string(i) + "00000");
      }
    }
    return true;
  }

  std::optional<mode_t> umask_;  // the test's own, while the desks' is in force
  TempDir dir_;
  std::string shared_ = dir_ / "shared";
  std::string register_ = shared_ + "/journal.sqlite3";
};

TEST_F(SharedRegister, TwoAccountsIssueIntoTheDefaultOneWithNoNumberTwice) {
  Desk a(dir_, DeskA, 3, "A0000000"), b(dir_, DeskB, 4, "B0000000");
  ASSERT_TRUE(a.Started && b.Started);
  const CommandResult where = a.Run({"journal", "where"}, Default());
  EXPECT_EQ(where.Output, register_ + "\n");

  std::set<int> codes;
  ASSERT_TRUE(Alternate(a, b, 3, codes, "1"));
  // Made by the first desk, writable by the group whatever the umask, and so are the -wal
  // and -shm that any of them makes (SQLite copies the file's rights to them).
  gid_t group = 0;
  EXPECT_EQ(ModeOf(register_, &group), "0660");
  EXPECT_EQ(group, DeskGroup);

  // An account outside the group, told to use the register: refused, with what it takes.
  Desk c(dir_, Stranger, 5, "C0000000");
  ASSERT_TRUE(c.Started);
  for (const auto& args : {Create, std::vector<std::string>{"journal", "list"}}) {
    const CommandResult refused = c.Run(args, Named(register_));
    EXPECT_NE(refused.Status, 0) << refused.Output;
    EXPECT_NE(refused.Output.find("the account 62103 may not write in the folder " + shared_),
              std::string::npos)
        << refused.Output;
    EXPECT_NE(refused.Output.find("must be a member of the group 62100"), std::string::npos)
        << refused.Output;
  }
  // Left to itself it keeps a register of its own, and says so.
  const CommandResult own = c.Run({"journal", "where"}, Default());
  EXPECT_NE(own.Output.find("private to this account"), std::string::npos) << own.Output;
  EXPECT_EQ(own.Output.find(register_), std::string::npos) << own.Output;

  ASSERT_TRUE(Alternate(a, b, 2, codes, "2"));
  EXPECT_EQ(codes, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(Exists(register_ + suffix)) << suffix;

  // A register named in a folder of its own under the shared one: the folder made for it is
  // the group's too, and the other desk goes on there.
  const std::string nested = shared_ + "/desk/journal.sqlite3";
  const CommandResult first = a.Run(Create, Named(nested)), second = b.Run(Create, Named(nested));
  EXPECT_EQ(CodeOf(first), 0) << first.Output;
  EXPECT_EQ(CodeOf(second), 1) << second.Output;
  EXPECT_EQ(ModeOf(shared_ + "/desk", &group), "2770");
  EXPECT_EQ(group, DeskGroup);
}

// A register an older program left readable by all, in a folder everyone may write (as /tmp
// is): another account is refused before SQLite opens it for writing, which would have made
// a -wal and -shm of that account's that lock out the owner; reading it makes none either.
TEST_F(SharedRegister, AnAccountThatMayNotWriteLeavesNothingBehind) {
  const std::string open = dir_ / "open";
  ::mkdir(open.c_str(), 0700);
  ::chmod(open.c_str(), 01777);
  const std::string file = open + "/journal.sqlite3";
  Desk a(dir_, DeskA, 3, "A0000000"), c(dir_, Stranger, 5, "C0000000");
  ASSERT_TRUE(a.Started && c.Started);
  const CommandResult first = a.Run(Create, Named(file));
  ASSERT_EQ(CodeOf(first), 0) << first.Output;
  EXPECT_EQ(ModeOf(file), "0600");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);

  const CommandResult refused = c.Run(Create, Named(file));
  EXPECT_NE(refused.Status, 0) << refused.Output;
  EXPECT_NE(refused.Output.find("the account 62103 may not write the file " + file +
                                " (owner 62101, group 62101, rw-r--r--): only 62101 may, unless"),
            std::string::npos)
      << refused.Output;
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(Exists(file + suffix)) << suffix;
  const CommandResult listed = c.Run({"journal", "list"}, Named(file));
  EXPECT_EQ(listed.Status, 0) << listed.Output;
  for (const char* suffix : {"-wal", "-shm"}) EXPECT_FALSE(Exists(file + suffix)) << suffix;

  a.Next("A1000000");
  const CommandResult again = a.Run(Create, Named(file));
  EXPECT_EQ(CodeOf(again), 1) << again.Output;
}

#endif  // _WIN32

}  // namespace
}  // namespace tarvik::test
