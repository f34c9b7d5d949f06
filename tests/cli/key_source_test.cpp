// Where `tarvik` takes the system key from: the keys file when --key is not given, one line
// of standard input for `--key -`, the command line (with a warning) for `--key TEXT`; and
// what another user can see of a running job: not the key, and no core file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "config/KeysFile.h"
#include "support/KeySpellings.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

constexpr Key6 SystemKey{0x5E, 0xC2, 0x37, 0x9A, 0x41, 0xB8};
const std::string SystemKeyText = "5E C2 37 9A 41 B8";
const std::string Tarvik = test::BinPath("src/cli/tarvik");

class KeySource : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.Start({"--com", "4", "--ports-dir", dir.Path()}, error)) << error;
    env = {{"TARVIK_PORTS_DIR", dir.Path()}, {"TARVIK_KEYS_FILE", dir / "keys"}};
  }

  // Key A of the work sector's trailer (sector 2, block 11) on the simulator's card.
  Key6 WorkSectorKey() {
    const std::string path = dir / "card.bin";
    EXPECT_EQ(sim.Ask("save " + path), "ok saved " + path);
    const std::string image = test::ReadAll(path);
    Key6 key{};
    if (image.size() >= 11 * 16 + 6)
      for (size_t i = 0; i < 6; ++i) key[i] = static_cast<uint8_t>(image[11 * 16 + i]);
    return key;
  }

  test::TempDir dir;
  test::SimProcess sim;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(KeySource, EachWayOfGivingTheKeyLocksTheCardWithIt) {
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    std::string Input;
    bool StoreKey;  // the keys file holds the system key
    bool Warns;
  };
  const std::vector<std::string> create{"create", "--work-sector", "2", "--code", "7"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = create;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  const Case cases[] = {
      {"keys file", create, "", true, false},
      {"standard input", with({"--key", "-"}), SystemKeyText + "\n", false, false},
      {"standard input over the keys file", with({"--key", "-"}), "5E-C2-37-9A-41-B8\r\n", true,
       false},
      {"command line", with({"--key", "5E.C2.37.9A.41.B8"}), "", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(sim.Ask("place fresh-1k").rfind("ok placed", 0), 0u);
    std::remove((dir / "keys").c_str());
    if (c.StoreKey) {
      const auto set =
          test::RunProgram(Tarvik, {"keys", "set", "system"}, SystemKeyText + "\n", env);
      ASSERT_EQ(set.Status, 0) << set.Output;
    }
    const auto run = test::RunProgram(Tarvik, c.Args, c.Input, env);
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("info: OK"), std::string::npos) << run.Output;
    EXPECT_EQ(WorkSectorKey(), SystemKey);
    EXPECT_EQ(run.Output.find("can be seen by every user") != std::string::npos, c.Warns)
        << run.Output;
    if (!c.Warns) {
      for (const std::string& spelling : test::Spellings(SystemKey))
        EXPECT_EQ(run.Output.find(spelling), std::string::npos) << spelling << run.Output;
    }
  }

  // Without a key from anywhere the card is made with the window's first entry, no key:
  // the trailer write is refused and nothing says OK.
  ASSERT_EQ(sim.Ask("place fresh-1k").rfind("ok placed", 0), 0u);
  std::remove((dir / "keys").c_str());
  const auto none = test::RunProgram(Tarvik, create, "", env);
  EXPECT_NE(none.Status, 0) << none.Output;
  EXPECT_EQ(none.Output.find("info: OK"), std::string::npos) << none.Output;

  const auto empty = test::RunProgram(Tarvik, with({"--key", "-"}), "", env);
  EXPECT_EQ(empty.Status, 2) << empty.Output;
  EXPECT_NE(empty.Output.find("--key -: no key on standard input"), std::string::npos)
      << empty.Output;
}

// What `ps` and /proc show of a job that waits for its key on standard input.
TEST_F(KeySource, ARunningJobShowsNoKeyAndCannotDumpCore) {
  const test::StartedProgram job =
      test::StartProgram(Tarvik, {"create", "--work-sector", "2", "--key", "-"}, env);
  ASSERT_GE(job.Pid, 0);

  // The core limit turns zero first thing in main(); the job then waits for its key.
  const std::string proc = "/proc/" + std::to_string(job.Pid);
  std::string limits;
  for (int look = 0; look < 2000; ++look) {
    limits = test::ReadAll(proc + "/limits");
    if (limits.find("Max core file size        0                    0") != std::string::npos) break;
    usleep(5000);
  }
  EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos)
      << limits;
  std::string cmdline = test::ReadAll(proc + "/cmdline");
  for (char& c : cmdline)
    if (c == '\0') c = ' ';
  EXPECT_EQ(cmdline, Tarvik + " create --work-sector 2 --key - ");
  if (geteuid() != 0) {
    // A process that is not dumpable has its /proc files owned by root.
    struct stat st {};
    ASSERT_EQ(stat((proc + "/status").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "dumpable: /proc/PID/status belongs to the user";
  }

  const test::CommandResult r = test::FinishProgram(job, SystemKeyText + "\n");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_EQ(WorkSectorKey(), SystemKey);
}

}  // namespace
}  // namespace tarvik
