// `tarvik config` as the administrator and the operator run it: values with their source,
// the exit statuses of `get`, and `set` that keeps the file's comments, writes no password
// and needs the right to write the site file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/Programs.h"

namespace tarvik::test {
namespace {

class ConfigCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "site");
    std::filesystem::create_directories(dir_ / "user");
    ::chmod((dir_ / "site").c_str(), 0755);
  }
  CommandResult Config(std::vector<std::string> args) {
    args.insert(args.begin(), "config");
    // An empty TARVIK_PORTS_DIR counts as unset: ports.dir comes from the files.
    return RunProgram(BinPath("src/cli/tarvik"), args, {},
                      {{"TARVIK_TEST_SITE_DIR", dir_ / "site"},
                       {"XDG_CONFIG_HOME", dir_ / "user"},
                       {"TARVIK_PORTS_DIR", ""}});
  }
  std::string SiteFile() const { return dir_ / "site/tarvik.conf"; }
  std::string UserFile() const { return dir_ / "user/tarvik/tarvik.conf"; }
  TempDir dir_;
};

TEST_F(ConfigCommand, SetKeepsCommentsAndGetShowsTheValueInForce) {
  const std::string text =
      "# Kept by the administrator.\n; another comment\n[ports]\n# the links\ndir = /old\n";
  { std::ofstream(SiteFile()) << text; }
  ::chmod(SiteFile().c_str(), 0644);
  CommandResult r = Config({"set", "ports.dir", dir_ / "ports", "--site"});
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(ReadAll(SiteFile()),
            "# Kept by the administrator.\n; another comment\n[ports]\n"
            "# the links\ndir = " +
                dir_ / "ports" + "\n");
  struct stat st {};
  ASSERT_EQ(::stat(SiteFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // every operator reads it

  r = Config({"set", "profile.default", "склад"});  // the user's file, made with its folder
  ASSERT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(ReadAll(UserFile()).find("\nprofile.default = склад\n"), std::string::npos);

  r = Config({"get", "ports.dir"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_EQ(r.Output, dir_ / "ports" + "\n");
  r = Config({"show"});
  EXPECT_EQ(r.Status, 0);
  EXPECT_NE(
      r.Output.find("ports.dir = " + dir_ / "ports" + "  (site file " + SiteFile() + ", line 5)"),
      std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("profile.default = склад  (user file " + UserFile() + ", line 4)"),
            std::string::npos)
      << r.Output;

  // A key without a value prints nothing; an unknown key is a usage error.
  std::filesystem::remove(UserFile());
  r = Config({"get", "profile.default"});
  EXPECT_EQ(r.Status, 1);
  EXPECT_EQ(r.Output, "");
  EXPECT_EQ(Config({"get", "profile.defualt"}).Status, 2);
  EXPECT_EQ(Config({"set", "profile.defualt", "x"}).Status, 2);
  EXPECT_EQ(Config({"set", "ports.dir"}).Status, 2);
}

TEST_F(ConfigCommand, SetRefusesAPasswordAndAnUnusableValue) {
  const std::string before = "# mine\nregister.location = none\n";
  std::filesystem::create_directories(dir_ / "user/tarvik");
  { std::ofstream(UserFile()) << before; }
  for (const std::string& value :
       {std::string("postgresql://clerk:s3cret@db/cards"),
        std::string("postgresql://clerk@db/cards?password=s3cret"),
        std::string("postgresql://clerk@db/cards?pass%77ord=s3cret"),
        std::string("postgresql://db:99999/cards"), std::string("relative/journal.sqlite3"),
        std::string("mysql://db/cards")}) {
    SCOPED_TRACE(value);
    const CommandResult r = Config({"set", "register.location", value});
    EXPECT_EQ(r.Status, 1) << r.Output;
    EXPECT_EQ(r.Output.find("s3cret"), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("register.location not written"), std::string::npos) << r.Output;
    EXPECT_EQ(ReadAll(UserFile()), before);
    if (value.find("s3cret") != std::string::npos) {
      EXPECT_NE(r.Output.find("файл паролей libpq"), std::string::npos) << r.Output;
    }
  }
  const CommandResult r = Config({"set", "register.location", "postgresql://clerk@db/cards"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(ReadAll(UserFile()), "# mine\nregister.location = postgresql://clerk@db/cards\n");
}

// A site folder the user may not write: a clear refusal, and the file as it was.
TEST_F(ConfigCommand, SiteFileNeedsTheRightToWriteIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  { std::ofstream(SiteFile()) << "ports.dir = /site\n"; }
  ::chmod(SiteFile().c_str(), 0644);
  ::chmod((dir_ / "site").c_str(), 0555);
  const CommandResult r = Config({"set", "ports.dir", "/mine", "--site"});
  ::chmod((dir_ / "site").c_str(), 0755);
  EXPECT_EQ(r.Status, 1);
  EXPECT_NE(r.Output.find("not written"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("run the command as one"), std::string::npos) << r.Output;
  EXPECT_EQ(ReadAll(SiteFile()), "ports.dir = /site\n");
}

}  // namespace
}  // namespace tarvik::test
