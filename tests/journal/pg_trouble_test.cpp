// What the operator is told when a register cannot be opened, from the real errors of a
// server that wants a password; and the password file the window writes for it.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "JournalFixture.h"
#include "journal/PasswordFile.h"
#include "journal/RegisterCheck.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

using journal::RegisterTrouble;

// Starts a server of its own in a temporary folder and sends each way of failing through
// CheckRegister, so the sorting into troubles is tried on the texts the driver really gives and
// not on copies of them.
TEST(RegisterTrouble, RealServerErrorsAreToldInTheOperatorsWords) {
  TempDir parent;
  const std::string dir = parent / "pg";
  // PostgreSQL refuses to run as root, so another account has to reach the server's folder through
  // this parent, which must let it pass.
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
  }
  const std::string script = TARVIK_TEST_PG_SCRIPT;
  const std::string password = "Kl0pik-77";
  ASSERT_EQ(RunProgram("/bin/sh", {script, "init", dir, password}).Status, 0);
  // Stops the server on every way out from here on, a failed ASSERT in the loop included. It is
  // declared after the temporary folder and so is destroyed before it, while the server's files
  // still exist.
  struct Cleanup {
    std::string Script, Dir;
    ~Cleanup() { RunProgram("/bin/sh", {Script, "destroy", Dir}); }
  } cleanup{script, dir};
  const std::string noPasswordFile = parent / "none";
  // A file that does not exist, so libpq cannot pick up a password from the user's own file and
  // let the "no password" row in.
  setenv("PGPASSFILE", noPasswordFile.c_str(), 1);

  struct Case {
    const char* What;
    std::string Uri;
    // Kept out of the URI and put into the parsed location afterwards, so one URI serves the
    // right, the wrong and the missing password.
    std::string Password;
    RegisterTrouble Trouble;
    const char* Words;
  };
  const Case cases[] = {
      {"right", "postgresql://tarvik@/postgres?host=" + dir, password, RegisterTrouble::None,
       "Подключение установлено"},
      {"wrong port", "postgresql://tarvik@/postgres?host=" + dir + "&port=1", password,
       RegisterTrouble::Unreachable, "Сервер недоступен"},
      {"nobody listening", "postgresql://tarvik@127.0.0.1:1/postgres", password,
       RegisterTrouble::Unreachable, "Сервер недоступен"},
      {"wrong password", "postgresql://tarvik@/postgres?host=" + dir, password + "x",
       RegisterTrouble::Login, "Неверный пароль или пользователь"},
      {"no password", "postgresql://tarvik@/postgres?host=" + dir, "", RegisterTrouble::Login,
       "Неверный пароль или пользователь"},
      {"no such user", "postgresql://kto@/postgres?host=" + dir, password, RegisterTrouble::Login,
       "Неверный пароль или пользователь"},
      {"no such database", "postgresql://tarvik@/net_takoy?host=" + dir, password,
       RegisterTrouble::NoDatabase, "На сервере нет такой базы данных"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    journal::Location where;
    std::string error;
    ASSERT_TRUE(journal::ParseLocation(c.Uri, where, error)) << error;
    where.Password = c.Password;
    const journal::RegisterCheck check = journal::CheckRegister(where);
    EXPECT_EQ(check.Trouble, c.Trouble) << check.Detail;
    // rfind from position 0 can match only at the start, so the text may go on after these words.
    EXPECT_EQ(check.Text.rfind(c.Words, 0), 0u) << check.Text;
    // The driver's text stays out of the operator's line, and the password out of both.
    EXPECT_EQ(check.Text.find("FATAL"), std::string::npos) << check.Text;
    EXPECT_EQ(check.Text.find("QPSQL"), std::string::npos) << check.Text;
    // The wrong password is the right one with an "x" added, so this search finds either of them.
    EXPECT_EQ(check.Detail.find(password), std::string::npos) << check.Detail;
    // The detail is empty exactly when there is no trouble.
    EXPECT_EQ(check.Detail.empty(), c.Trouble == RegisterTrouble::None) << check.Detail;
  }
  unsetenv("PGPASSFILE");
}

// The path leads through "file", an ordinary file where a folder is needed, so opening fails even
// for root, whom permissions would not stop. Parsing succeeds all the same: it judges the form of
// the path, not the disk.
TEST(RegisterTrouble, AFileThatCannotBeOpenedIsNoServerTrouble) {
  TempDir dir;
  std::ofstream(dir / "file") << "x";
  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::ParseLocation(dir / "file/journal.sqlite3", where, error)) << error;
  const journal::RegisterCheck check = journal::CheckRegister(where);
  EXPECT_EQ(check.Trouble, RegisterTrouble::Other);
  EXPECT_EQ(check.Text, "Не удалось открыть файл журнала карт");
  EXPECT_NE(check.Detail, "");
}

// WithPassword works on text alone, which the table tries; StorePassword is then tried on a real
// file for the folder, the replacement and the permissions.
TEST(PasswordFile, OneLinePerServerDatabaseAndUserEscapedAndTheOwnersAlone) {
  struct Case {
    const char* What;
    std::string Before;
    journal::PasswordEntry Entry;
    std::string After;
  };
  // Server, port, database and user decide whether a line matches; the password does not. In the
  // third row "old" becomes "new" in its place and the second match, "older", is dropped. The
  // place matters because libpq takes the first line that fits: a new line added at the end would
  // lose to "*:*:*:op:any".
  const Case cases[] = {
      {"new file",
       "",
       {"db.local", "5432", "cards", "op", "s3cret"},
       "db.local:5432:cards:op:s3cret\n"},
      {"':' and '\\' escaped",
       "",
       {"/run/pg:x", "5432", "c\\d", "op", "a:b\\c"},
       "/run/pg\\:x:5432:c\\\\d:op:a\\:b\\\\c\n"},
      {"the same server, database and user replaced in place; the rest kept",
       "# desks\r\nother:5432:cards:op:x\ndb.local:5432:cards:op:old\n*:*:*:op:any\n"
       "db.local:5432:cards:op:older\n",
       {"db.local", "5432", "cards", "op", "new"},
       "# desks\r\nother:5432:cards:op:x\ndb.local:5432:cards:op:new\n*:*:*:op:any\n"},
      {"another user or port is another line",
       "db.local:5433:cards:op:x\n",
       {"db.local", "5432", "cards", "op2", "y"},
       "db.local:5433:cards:op:x\ndb.local:5432:cards:op2:y\n"},
      {"an escaped colon in an old line matches",
       "/run/pg\\:x:5432:c:op:old\n",
       {"/run/pg:x", "5432", "c", "op", "new"},
       "/run/pg\\:x:5432:c:op:new\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(journal::WithPassword(c.Before, c.Entry), c.After);
  }

  TempDir dir;
  // The folder "sub" does not exist yet, so storing has to create it.
  const std::string path = dir / "sub/pgpass";
  std::string error;
  ASSERT_TRUE(journal::StorePassword(path, {"h", "5432", "d", "u", "p1"}, error)) << error;
  // The same server and user again: the file must end with one line holding p2, not two.
  ASSERT_TRUE(journal::StorePassword(path, {"h", "5432", "d", "u", "p2"}, error)) << error;
  EXPECT_EQ(ReadAll(path), "h:5432:d:u:p2\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // libpq ignores a password file on Unix that the group or others can access, so a wider mode
  // would make the stored password useless.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  setenv("PGPASSFILE", path.c_str(), 1);
  // PGPASSFILE decides when it is set; without it the file is ".pgpass" in the home folder.
  EXPECT_EQ(journal::PasswordFilePath(), path);
  unsetenv("PGPASSFILE");
  // Saved and put back below, since HOME is shared by every test in the process.
  const std::string home = GetEnv("HOME");
  setenv("HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(journal::PasswordFilePath(), dir / ".pgpass");
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace tarvik::test
