#pragma once
// The registers a register bench runs on: a SQLite file in a fresh folder beside the bench
// (TARVIK_BENCH_DIR overrides), and a private PostgreSQL started with the tests' script and
// reached on its Unix socket. Both are gone when the object is.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarvik::bench {

class BenchRegisters {
 public:
  // `folder`: the SQLite file's folder under the bench folder; `pgPrefix`: the private
  // server's folder, as mkdtemp takes it ("/tmp/tarvik-pgbench-XXXXXX").
  BenchRegisters(const char* folder, std::string pgPrefix) {
    namespace fs = std::filesystem;
    const char* dir = std::getenv("TARVIK_BENCH_DIR");
    sqliteDir_ = (dir != nullptr ? fs::path(dir) : fs::current_path()) / folder;
    fs::remove_all(sqliteDir_);
    fs::create_directories(sqliteDir_);
    SqlitePath = (sqliteDir_ / "journal.sqlite3").string();
    if (mkdtemp(pgPrefix.data()) == nullptr) return;
    pgParent_ = pgPrefix;
    fs::permissions(pgParent_,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    if (std::system(("sh " + Script() + " init " + PgDir()).c_str()) == 0)
      PgUri = "postgresql://tarvik@/postgres?host=" + PgDir();
  }
  ~BenchRegisters() {
    if (!pgParent_.empty()) {
      (void)!std::system(("sh " + Script() + " destroy " + PgDir()).c_str());
      std::filesystem::remove_all(pgParent_);
    }
    std::filesystem::remove_all(sqliteDir_);
  }
  BenchRegisters(const BenchRegisters&) = delete;
  BenchRegisters& operator=(const BenchRegisters&) = delete;

  std::string SqlitePath;
  std::string PgUri;  // empty when the server did not start

 private:
  static std::string Script() { return TARVIK_PG_SCRIPT; }
  std::string PgDir() const { return pgParent_ + "/pg"; }

  std::filesystem::path sqliteDir_;
  std::string pgParent_;
};

}  // namespace tarvik::bench
