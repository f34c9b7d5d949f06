// The register's SQLite file names operators, stations and card numbers: a new one is
// private to its user, and one that others may read is narrowed when it is this user's.
// POSIX only.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "JournalFixture.h"
#include "NobodyFixture.h"

namespace tarvik::test {
namespace {

// The rights of `path` ("" when missing) in octal, as ls shows them.
std::string Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return text;
}

// Opens the register at `path` and begins a record; `whileOpen` looks on meanwhile (SQLite
// removes its -wal and -shm files when the last connection closes).
std::string Records(const std::string& path, const std::function<void()>& whileOpen = {}) {
  journal::Location where;
  std::string error;
  if (!journal::ParseLocation(path, where, error)) return error;
  journal::SqlRegister reg(where);
  RegisterResult<RegisterStarted> r =
      reg.Begin(RegisterBegin{register_job::DCard, "01", CardOfKind("Clean card"), {}});
  if (!r) return r.Error;
  if (whileOpen) whileOpen();
  return {};
}

// Returns what went wrong, empty when all held.
std::string Scenario(const std::string& dir) {
  ::umask(022);  // as a desktop session has it
  std::string failures;
  auto expect = [&](const std::string& path, const std::string& mode) {
    if (Mode(path) != mode) failures += path + " is " + Mode(path) + ", not " + mode + "\n";
  };
  // New: the folders on the way and the file with its write-ahead log and shared memory.
  const std::string fresh = dir + "/data/tarvik/journal.sqlite3";
  const std::string made = Records(fresh, [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) expect(fresh + suffix, "0600");
  });
  if (!made.empty()) return "fresh: " + made;
  expect(dir + "/data", "0700");
  expect(dir + "/data/tarvik", "0700");

  // There already, readable by others: they lose it, the group keeps it (a register a group
  // shares on purpose), and the folder that was there is left as it was.
  const std::string shared = dir + "/shared";
  ::mkdir(shared.c_str(), 0755);
  const std::string old = shared + "/journal.sqlite3";
  const int fd = ::open(old.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd < 0) return "cannot make " + old;
  ::fchmod(fd, 0664);
  ::close(fd);
  if (std::string e = Records(old); !e.empty()) return "existing: " + e;
  expect(old, "0660");
  expect(shared, "0755");
  return failures;
}

TEST(RegisterFile, NewIsPrivateAndOthersLoseAnOldOne) {
  TempDir dir;
  EXPECT_EQ(Scenario(dir.Path()), "");
}

// The same as a plain user: root would own every file it touched.
TEST(RegisterFile, NewIsPrivateAndOthersLoseAnOldOneAsAPlainUser) {
  TempDir dir;
  EXPECT_EQ(RunAsNobody(dir.Path(), Scenario), "");
}

// Root opening a register of another user's does not change its rights.
TEST(RegisterFile, AnotherUsersFileIsLeftAsItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
  TempDir dir;
  const std::string path = dir / "journal.sqlite3";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  ::close(fd);
  EXPECT_EQ(Records(path), "");
  EXPECT_EQ(Mode(path), "0644");
}

}  // namespace
}  // namespace tarvik::test
#endif  // _WIN32
