// A server that wants a password: from the URI, or from libpq's password file; a wrong one
// is refused with a text that names the register and not the password.
#include <sys/stat.h>

#include <fstream>

#include "JournalFixture.h"
#include "support/Programs.h"

namespace tarvik::test {
namespace {

TEST(PostgresPassword, FromTheUriOrThePasswordFileAndNeverShown) {
  TempDir parent;
  const std::string dir = parent / "pg";
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(parent.Path().c_str(), 0755), 0);
  }
  const std::string script = TARVIK_TEST_PG_SCRIPT;
  const std::string password = "Kl0pik-77";
  ASSERT_EQ(RunProgram("/bin/sh", {script, "init", dir, password}).Status, 0);
  struct Cleanup {
    std::string Script, Dir;
    ~Cleanup() { RunProgram("/bin/sh", {Script, "destroy", Dir}); }
  } cleanup{script, dir};

  auto begin = [](const std::string& uri) {
    journal::Location where;
    std::string error;
    EXPECT_TRUE(journal::ParseLocation(uri, where, error)) << error;
    journal::SqlRegister reg(where);
    RegisterResult<RegisterStarted> r =
        reg.Begin(RegisterBegin{register_job::DCard, "01", CardOfKind("Чистая карта"), {}});
    return std::make_pair(reg.Where(), r.Error);
  };
  const std::string noPasswordFile = parent / "none";
  setenv("PGPASSFILE", noPasswordFile.c_str(), 1);

  // In the URI, either form.
  auto [shown, error] = begin("postgresql://tarvik:" + password + "@/postgres?host=" + dir);
  EXPECT_EQ(error, "");
  EXPECT_EQ(shown.find(password), std::string::npos) << shown;
  EXPECT_EQ(
      begin("postgresql:///postgres?user=tarvik&password=" + password + "&host=" + dir).second, "");

  // Wrong, or none at all: refused, and the text keeps the password to itself.
  for (const std::string& uri : {"postgresql://tarvik:" + password + "x@/postgres?host=" + dir,
                                 "postgresql://tarvik@/postgres?host=" + dir}) {
    auto [where, refused] = begin(uri);
    EXPECT_NE(refused.find("Журнал карт недоступен (" + where + ")"), std::string::npos) << refused;
    EXPECT_EQ(refused.find(password), std::string::npos) << refused;
  }

  // From the password file, as a site sets desks up.
  const std::string passFile = parent / "pgpass";
  {
    std::ofstream out(passFile);
    out << "*:*:*:tarvik:" << password << "\n";
  }
  ASSERT_EQ(chmod(passFile.c_str(), 0600), 0);
  setenv("PGPASSFILE", passFile.c_str(), 1);
  EXPECT_EQ(begin("postgresql://tarvik@/postgres?host=" + dir).second, "");
  unsetenv("PGPASSFILE");
}

}  // namespace
}  // namespace tarvik::test
