// A desk set up with the site's tarvik.conf alone (no TARVIK_JOURNAL, no TARVIK_PORTS_DIR):
// `tarvik create` on the simulated reader finds the reader and records its card in the
// register the site file names.
#include "JournalFixture.h"
#include "support/Programs.h"
#include "support/ScopedEnv.h"

namespace tarvik::test {
namespace {

// Removes a variable for the test's children and puts it back afterwards.
class WithoutVariable {
 public:
  // Copies the value before the variable is removed, because the pointer from getenv need not stay
  // valid after that. had_ tells a variable set to an empty string from one that was not set, so
  // the destructor restores the first and leaves the second absent.
  explicit WithoutVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v;
    had_ = std::getenv(name) != nullptr;
    UnsetEnv(name);
  }
  ~WithoutVariable() {
    if (had_) SetEnv(name_, saved_);
  }
  // A copy would put the variable back at the end of its own life, while the first object still
  // needs it gone.
  WithoutVariable(const WithoutVariable&) = delete;
  WithoutVariable& operator=(const WithoutVariable&) = delete;

 private:
  std::string name_, saved_;
  bool had_ = false;
};

// A type of its own gives these tests their own suite name; dir_, where_ and Open() still come
// from the fixture.
class SiteFileDesk : public RegisterBackendTest {};

TEST_P(SiteFileDesk, CreateRecordsWhereTheSiteFileSays) {
  // If the programs run below inherited either variable, a pass would not show that the register
  // and the ports folder came from the site file.
  WithoutVariable journal("TARVIK_JOURNAL"), ports("TARVIK_PORTS_DIR");
  const std::string site = dir_ / "site", portsDir = dir_ / "ports";
  std::filesystem::create_directories(site);
  std::filesystem::create_directories(portsDir);
  std::filesystem::create_directories(dir_ / "user");
  // Set outright, so the umask of whoever runs the test does not decide the mode.
  std::filesystem::permissions(site, std::filesystem::perms(0755));
  {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(site + "/tarvik.conf")
        << "# the desks of this site\n[register]\nlocation = " << where_
        << "\n[ports]\ndir = " << portsDir << "\n";
  }
  std::filesystem::permissions(site + "/tarvik.conf", std::filesystem::perms(0644));

  SimProcess sim;
  std::string error;
  ASSERT_TRUE(sim.Start(
      {"--com", "3", "--ports-dir", portsDir, "--card", "fresh-1k", "--uid", "5EC0F11E"}, error))
      << error;
  // The user's settings folder is empty and the keys file is never made, which keeps those of the
  // account running the test out of it.
  const std::vector<std::pair<std::string, std::string>> env{
      {"TARVIK_TEST_SITE_DIR", site},
      {"XDG_CONFIG_HOME", dir_ / "user"},
      {"TARVIK_KEYS_FILE", dir_ / "no-keys"}};
  const std::string tarvik = BinPath("src/cli/tarvik");

  const CommandResult where = RunProgram(tarvik, {"config", "get", "register.location"}, {}, env);
  EXPECT_EQ(where.Status, 0) << where.Output;
  journal::Location loc;
  ASSERT_TRUE(journal::ParseLocation(where_, loc, error)) << error;
  EXPECT_EQ(where.Output, loc.Shown + "\n");

  const CommandResult created =
      RunProgram(tarvik,
                 {"create", "--key", "A1.B2.C3.D4.E5.F6", "--work-sector", "3", "--format", "1",
                  "--facility", "7", "--code", "41"},
                 {}, env);
  ASSERT_EQ(created.Status, 0) << created.Output;
  EXPECT_EQ(created.Output.find("Файл настроек"), std::string::npos) << created.Output;

  // Read from where_ through the fixture and not through the program, so a create that wrote to
  // some other register fails here.
  const RegisterResult<std::vector<RegisterRecord>> records = Open()->List(RegisterFilter{});
  ASSERT_TRUE(records) << records.Error;
  ASSERT_EQ(records.Value->size(), 1u);
  const RegisterRecord& r = records.Value->front();
  EXPECT_EQ(r.Uid, "5EC0F11E");
  EXPECT_EQ(r.Job, register_job::Create);
  ASSERT_TRUE(r.Number);
  EXPECT_EQ(r.Number->Code, 41);
  EXPECT_EQ(r.Outcome, "OK");
  sim.Ask("quit");
}

// The site's register.wait is how long a job waits for another desk's hold; none: 15 s.
TEST(SiteRegisterWait, TheSiteFileSetsHowLongAJobWaits) {
  TempDir dir;
  std::filesystem::create_directories(dir / "site");
  std::filesystem::permissions(dir / "site", std::filesystem::perms(0755));
  const ScopedEnv site("TARVIK_TEST_SITE_DIR", dir / "site"), user("XDG_CONFIG_HOME", dir / "user"),
      journal("TARVIK_JOURNAL", dir / "journal.sqlite3");
  // A wait of 0 gives the same 15 s as no setting at all, not a job that gives up at once.
  for (const auto& [text, seconds] : {std::pair<const char*, int>{"", 15},
                                      {"register.wait = 40\n", 40},
                                      {"register.wait = 0\n", 15}}) {
    SCOPED_TRACE(text);
    // Opening the file truncates it, so no line of the case before remains.
    std::ofstream(dir / "site/tarvik.conf") << text;
    std::string error;
    const std::unique_ptr<CardRegister> reg = journal::OpenRegisterFromEnvironment(error);
    ASSERT_NE(reg, nullptr) << error;
    // The limit is a member of the SQL register, not reached through the CardRegister pointer;
    // reading it spares the test any real waiting.
    const auto* sql = dynamic_cast<const journal::SqlRegister*>(reg.get());
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(sql->Wait.Limit, std::chrono::seconds(seconds));
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, SiteFileDesk, ::testing::Values("sqlite", "postgres"),
                         BackendName);

}  // namespace
}  // namespace tarvik::test
