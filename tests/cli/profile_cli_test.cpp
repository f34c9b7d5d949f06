// `tarvik profile` and `tarvik --profile`, the real program against the simulated reader: a
// card made from a profile is byte for byte the card made from the same settings typed as
// options, with the profile's own system key from the keys file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/Programs.h"

namespace tarvik {
namespace {

const std::string Tarvik = test::BinPath("src/cli/tarvik");
const std::string ProfileKey = "A1 B2 C3 D4 E5 F6";
const std::string SharedKey = "5E C2 37 9A 41 B8";

class ProfileCli : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim.Start({"--com", "2", "--ports-dir", dir.Path()}, error)) << error;
    env = {{"TARVIK_PORTS_DIR", dir.Path()},
           {"TARVIK_KEYS_FILE", dir / "keys"},
           {"XDG_CONFIG_HOME", dir / "config"},
           {"TARVIK_TEST_SITE_DIR", dir / "site"},
           {"TARVIK_JOURNAL", "none"}};
  }

  test::CommandResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return test::RunProgram(Tarvik, args, input, env);
  }

  // Creates a card on a fresh 1K card and returns the card's image.
  std::string Card(const std::vector<std::string>& args) {
    EXPECT_EQ(sim.Ask("place fresh-1k").rfind("ok placed", 0), 0u);
    const auto run = Run(args);
    EXPECT_EQ(run.Status, 0) << run.Output;
    const std::string path = dir / "card.bin";
    EXPECT_EQ(sim.Ask("save " + path), "ok saved " + path);
    return test::ReadAll(path);
  }

  test::TempDir dir;
  test::SimProcess sim;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(ProfileCli, ACardFromAProfileEqualsTheCardFromTheSameOptionsTyped) {
  const std::vector<std::string> settings{
      "--work-sector",    "3",  "--mode",        "4",
      "--wiegand-length", "30", "--left-parity", "--right-inverted",
      "--facility",       "12", "--mask",        "00.00.00.00.00.00.01.00",
      "--no-increment"};
  std::vector<std::string> save{"profile", "save", "Склад №2"};
  save.insert(save.end(), settings.begin(), settings.end());
  auto run = Run(save);
  ASSERT_EQ(run.Status, 0) << run.Output;
  ASSERT_EQ(Run({"keys", "set", "system"}, SharedKey + "\n").Status, 0);
  run = Run({"keys", "set", "system", "--profile", "Склад №2"}, ProfileKey + "\n");
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(run.Output.find("A1"), std::string::npos) << run.Output;

  std::vector<std::string> typed{"create", "--code", "345", "--key", "A1.B2.C3.D4.E5.F6"};
  typed.insert(typed.end(), settings.begin(), settings.end());
  const std::string expected = Card(typed);
  // The work sector's trailer is locked with the profile's key.
  ASSERT_EQ(expected.substr(15 * 16, 6), "\xA1\xB2\xC3\xD4\xE5\xF6");
  EXPECT_TRUE(Card({"--profile", "Склад №2", "create", "--code", "345"}) == expected);

  // profile.default picks it when --profile is not given; --profile overrides it.
  {
    std::ofstream conf(dir / "config" + "/tarvik/tarvik.conf");
    conf << "profile.default = Склад №2\n";
  }
  EXPECT_TRUE(Card({"create", "--code", "345"}) == expected);
  run = Run({"--profile", "nowhere", "create", "--code", "345"});
  EXPECT_EQ(run.Status, 2) << run.Output;
  EXPECT_NE(run.Output.find("unknown profile 'nowhere'"), std::string::npos) << run.Output;
}

TEST_F(ProfileCli, SaveListShowDelete) {
  struct Step {
    std::vector<std::string> Args;
    int Status;
    std::string Says;
  };
  const Step steps[] = {
      {{"profile", "save", "gate", "--site", "--format", "2"}, 0, "saved: gate (site"},
      {{"profile", "save", "gate", "--mode", "1"}, 0, "saved: gate (user"},
      {{"profile", "list"}, 0, "gate\tuser\t"},
      {{"profile", "show", "gate"}, 0, "mode=uid-on-auth-success\n"},
      {{"profile", "save", "gate", "--work-sector", "7"}, 0, "saved"},
      // A second save changes what its options give and keeps the rest.
      {{"profile", "show", "gate"}, 0, "work-sector=7\nkey=keys-file\nmode=uid-on-auth-success"},
      {{"profile", "delete", "gate"}, 0, "deleted: gate (user)"},
      {{"profile", "show", "gate"}, 0, "format=2\n"},
      {{"profile", "delete", "gate"}, 1, "нет профиля «gate»"},
      {{"profile", "save", "a/b"}, 2, "недопустимый символ «/»"},
      {{"profile", "save", "x", "--key", "A1.B2.C3.D4.E5.F6"}, 2, "not kept in a profile"},
      {{"profile", "save", "x", "--code", "5"}, 2, "--code is not kept"},
      {{"profile", "save", "x", "--mode", "9"}, 2, "--mode"},
      {{"profile", "show", "none"}, 2, "unknown profile 'none'"},
      {{"profile", "frob"}, 2, "unknown action"},
      {{"--profile", "none", "check"}, 2, "unknown profile 'none'"},
      {{"keys", "set", "d", "--profile", "x"}, 2, "--profile goes with 'set system' only"},
  };
  for (const Step& s : steps) {
    std::string line;
    for (const std::string& a : s.Args) line += a + " ";
    SCOPED_TRACE(line);
    const auto run = Run(s.Args);
    EXPECT_EQ(run.Status, s.Status) << run.Output;
    EXPECT_NE(run.Output.find(s.Says), std::string::npos) << run.Output;
  }
  // A broken profile is named with its file and line, and no job runs from it.
  std::ofstream(dir / "config" + "/tarvik/profiles/gate.conf") << "work-sector = 3\nmode = 77\n";
  const auto broken = Run({"--profile", "gate", "check"});
  EXPECT_EQ(broken.Status, 2) << broken.Output;
  EXPECT_NE(broken.Output.find("gate.conf, строка 2"), std::string::npos) << broken.Output;
}

}  // namespace
}  // namespace tarvik
