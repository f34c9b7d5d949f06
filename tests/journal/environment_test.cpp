// The register's place and the operator's name come from the environment as Unicode: a
// Russian operator's folder and login arrive whole on Windows as on Linux.
#include <gtest/gtest.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "journal/Location.h"
#include "journal/SqlRegister.h"
#include "support/TempDir.h"

namespace tarvik::test {
namespace {

// Puts the variables back as they were, for the tests that run after in the same process.
class EnvironmentGuard {
 public:
  explicit EnvironmentGuard(std::initializer_list<const char*> names) {
    for (const char* name : names)
      saved_.push_back({name, qEnvironmentVariableIsSet(name), qEnvironmentVariable(name)});
  }
  ~EnvironmentGuard() {
    for (const Saved& s : saved_) {
      if (s.Set)
        SetEnv(s.Name, s.Value.toStdString());
      else
        UnsetEnv(s.Name);
    }
  }

 private:
  struct Saved {
    const char* Name;
    bool Set;
    QString Value;
  };
  std::vector<Saved> saved_;
};

TEST(RegisterEnvironment, ACyrillicFolderAndLoginReachTheRegisterWhole) {
  const EnvironmentGuard guard{"TARVIK_JOURNAL", "USER", "LOGNAME", "USERNAME"};
  TempDir dir;
  const std::string folder = dir / "Журнал карт";
  std::filesystem::create_directories(std::filesystem::u8path(folder));
  SetEnv("TARVIK_JOURNAL", folder + "/journal.sqlite3");
  for (const char* name : {"USER", "LOGNAME", "USERNAME"}) SetEnv(name, "Оператор");

  journal::Location where;
  std::string error;
  ASSERT_TRUE(journal::LocationFromEnvironment(where, error)) << error;
  journal::SqlRegister reg(where);
  RegisterBegin begin{register_job::Create, "1A2B3C4D", {}, std::nullopt};
  begin.Before.Kind = "Чистая карта";
  const RegisterResult<RegisterStarted> started = reg.Begin(begin);
  ASSERT_TRUE(started) << started.Error;

  EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(folder + "/journal.sqlite3")))
      << where.Path;
  const RegisterResult<std::vector<RegisterRecord>> all = reg.List({});
  ASSERT_TRUE(all) << all.Error;
  ASSERT_EQ(all.Value->size(), 1u);
  EXPECT_EQ(all.Value->front().User, "Оператор");
}

}  // namespace
}  // namespace tarvik::test
