#pragma once
// A fresh register for each test: a SQLite file in a temporary folder, or a database of its
// own on the PostgreSQL that the CTest fixture started (TARVIK_TEST_PG_DIR: its socket folder).
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "journal/SqlRegister.h"
#include "support/Programs.h"

namespace tarvik::test {

// A card of `kind` without a number.
inline RegisterCard CardOfKind(std::string kind) {
  RegisterCard c;
  c.Kind = std::move(kind);
  return c;
}

inline std::string PgDir() {
  const char* dir = std::getenv("TARVIK_TEST_PG_DIR");
  return dir != nullptr ? dir : "";
}

inline std::string PgUri(const std::string& database, const std::string& dir = PgDir()) {
  return "postgresql://tarvik@/" + database + "?host=" + dir;
}

// Runs SQL statements on a register's store directly, as an older program or another
// tool would. Empty on success, the error otherwise.
// `firstValue` receives the first column of the last statement's first row.
inline std::string RunSql(const std::string& where, const std::vector<std::string>& statements,
                          std::string* firstValue = nullptr) {
  journal::Location loc;
  std::string error;
  if (!journal::ParseLocation(where, loc, error)) return error;
  static int count = 0;
  const QString name = QString("test-sql-%1").arg(++count);
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(
        loc.Type == journal::Location::Kind::Postgres ? "QPSQL" : "QSQLITE", name);
    if (loc.Type == journal::Location::Kind::Postgres) {
      db.setHostName(QString::fromStdString(loc.Host));
      db.setDatabaseName(QString::fromStdString(loc.Database));
      db.setUserName(QString::fromStdString(loc.User));
    } else {
      db.setDatabaseName(QString::fromStdString(loc.Path));
    }
    if (!db.open()) {
      error = db.lastError().text().toStdString();
    } else {
      QSqlQuery q(db);
      for (const std::string& sql : statements) {
        if (!q.exec(QString::fromStdString(sql))) {
          error = sql + ": " + q.lastError().text().toStdString();
          break;
        }
      }
      if (firstValue != nullptr && error.empty() && q.next())
        *firstValue = q.value(0).toString().toStdString();
      db.close();
    }
  }
  QSqlDatabase::removeDatabase(name);
  return error;
}

// A database of the test's own on the fixture's server, created afresh.
inline std::string FreshPgDatabase(const std::string& name) {
  const std::string error =
      RunSql(PgUri("postgres"), {"DROP DATABASE IF EXISTS " + name, "CREATE DATABASE " + name});
  EXPECT_EQ(error, "");
  return PgUri(name);
}

inline std::string TestDatabaseName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("t_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '_';
  return name.substr(0, 60);
}

// Parameter: "sqlite" or "postgres".
class RegisterBackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      where_ = dir_ / "journal.sqlite3";
    } else {
      ASSERT_FALSE(PgDir().empty()) << "TARVIK_TEST_PG_DIR is not set: run through ctest";
      where_ = FreshPgDatabase(TestDatabaseName());
    }
  }
  std::unique_ptr<journal::SqlRegister> Open() {
    journal::Location loc;
    std::string error;
    EXPECT_TRUE(journal::ParseLocation(where_, loc, error)) << error;
    return std::make_unique<journal::SqlRegister>(loc);
  }
  TempDir dir_;
  std::string where_;
};

inline std::string BackendName(const ::testing::TestParamInfo<std::string>& info) {
  return info.param;
}

// Runs `scenario` on the folder `dir` and returns what it reports (empty when all held).
// Root writes read-only files regardless, so as root the folder is handed to "nobody" and
// the scenario runs in a child that has dropped to it.
inline std::string RunAsNobody(const std::string& dir,
                               const std::function<std::string(const std::string&)>& scenario) {
  if (geteuid() != 0) return scenario(dir);
  if (chown(dir.c_str(), 65534, 65534) != 0) return "cannot hand the folder to nobody";
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    std::string failure;
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || getuid() == 0)
      failure = "cannot drop privileges";
    else
      failure = scenario(dir);
    (void)!write(out[1], failure.data(), failure.size());
    _exit(failure.empty() ? 0 : 1);
  }
  close(out[1]);
  std::string failure;
  char buffer[1024];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0)
    failure.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (failure.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
    return "the child as nobody did not exit cleanly";
  return failure;
}

}  // namespace tarvik::test
