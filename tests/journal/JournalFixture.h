#pragma once
// A fresh register for each test: a SQLite file in a temporary folder, or a database of its
// own on the PostgreSQL that pg-server.sh started (the CTest fixture, or whoever runs the
// tests by hand). Portable: the Windows build runs these too.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "journal/SqlRegister.h"
#include "support/TempDir.h"

namespace tarvik::test {

// A card of `kind` without a number.
inline RegisterCard CardOfKind(std::string kind) {
  RegisterCard c;
  c.Kind = std::move(kind);
  return c;
}

// The server is reached through its socket folder (TARVIK_TEST_PG_DIR, as CTest sets it),
// or else over TCP on this machine: always so on Windows, which has no socket folder to use.
// TARVIK_TEST_PG_PORT is its port when it was started with one, PostgreSQL's own otherwise.
inline std::string PgDir() {
#ifdef _WIN32
  return "";
#else
  return GetEnv("TARVIK_TEST_PG_DIR");
#endif
}

inline std::string PgPort() { return GetEnv("TARVIK_TEST_PG_PORT"); }

inline bool HavePgServer() { return !PgDir().empty() || !PgPort().empty(); }

inline std::string PgUri(const std::string& database) {
  if (PgDir().empty()) return "postgresql://tarvik@127.0.0.1:" + PgPort() + "/" + database;
  return "postgresql://tarvik@/" + database + "?host=" + PgDir() +
         (PgPort().empty() ? "" : "&port=" + PgPort());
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
      if (loc.Port != 0) db.setPort(loc.Port);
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

// Another desk holding the register's next-code lock, as BeginNextCode takes it.
class LockHolder {
 public:
  explicit LockHolder(const std::string& where) {
    journal::Location loc;
    std::string error;
    EXPECT_TRUE(journal::ParseLocation(where, loc, error)) << error;
    const bool postgres = loc.Type == journal::Location::Kind::Postgres;
    {
      QSqlDatabase db = QSqlDatabase::addDatabase(postgres ? "QPSQL" : "QSQLITE", name_);
      if (postgres) {
        db.setHostName(QString::fromStdString(loc.Host));
        if (loc.Port != 0) db.setPort(loc.Port);
        db.setDatabaseName(QString::fromStdString(loc.Database));
        db.setUserName(QString::fromStdString(loc.User));
      } else {
        db.setDatabaseName(QString::fromStdString(loc.Path));
      }
      EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
      QSqlQuery q(db);
      const bool locked =
          postgres
              ? q.exec("BEGIN") && q.exec("LOCK TABLE card_records IN SHARE ROW EXCLUSIVE MODE")
              : q.exec("BEGIN IMMEDIATE");
      EXPECT_TRUE(locked) << q.lastError().text().toStdString();
    }
  }
  ~LockHolder() {
    {
      QSqlDatabase db = QSqlDatabase::database(name_, false);
      QSqlQuery(db).exec("ROLLBACK");
      db.close();
    }
    QSqlDatabase::removeDatabase(name_);
  }

 private:
  QString name_ = "test-lock-holder";
};

// Parameter: "sqlite" or "postgres".
class RegisterBackendTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      where_ = dir_ / "journal.sqlite3";
    } else {
      ASSERT_TRUE(HavePgServer()) << "no PostgreSQL: run through ctest, or start pg-server.sh "
                                     "with TARVIK_TEST_PG_PORT and give the tests that too";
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

}  // namespace tarvik::test
