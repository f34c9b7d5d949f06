// What `tarvik` refuses and how it reports failures, against tarvik-reader-sim on a
// pseudo-terminal: the card image and the simulator's command log show that a refused job
// wrote nothing, and the exit status follows the job's outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sim/CardImage.h"
#include "sim/MifareCard.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using test::CommandResult;

const std::string TarvikPath = test::BinPath("src/cli/tarvik");
const std::vector<uint8_t> Uid{0x1A, 0x2B, 0x3C, 0x4D};
const std::string SystemKey = "A1.B2.C3.D4.E5.F6";
const std::string ProgrammingKey = "50.52.4F.47.31.32";

class Refusals : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "ports");
    std::string error;
    ASSERT_TRUE(sim.Start(
        {"--com", "2", "--ports-dir", dir / "ports", "--card", "fresh-1k", "--uid", "1A2B3C4D"},
        error))
        << error;
    ASSERT_EQ(Tarvik({"keys", "set", "programming"}, ProgrammingKey + "\n").Status, 0);
  }

  CommandResult Tarvik(const std::vector<std::string>& args, const std::string& input = {}) {
    return test::RunProgram(
        TarvikPath, args, input,
        {{"TARVIK_PORTS_DIR", dir / "ports"}, {"TARVIK_KEYS_FILE", dir / "keys"}});
  }

  // One row of a table of cases: the exit status, a text the output must hold (when given)
  // and, for a usage error, no search for the reader.
  void ExpectOutcome(const std::vector<std::string>& args, int status,
                     const std::string& says = {}) {
    std::string name;
    for (const auto& a : args) name += a + " ";
    SCOPED_TRACE(name);
    const CommandResult r = Tarvik(args);
    EXPECT_EQ(r.Status, status) << r.Output;
    if (!says.empty()) {
      EXPECT_NE(r.Output.find(says), std::string::npos) << r.Output;
    }
    if (status == 2) {
      EXPECT_EQ(r.Output.find("reader:"), std::string::npos) << "the reader was sought:\n"
                                                             << r.Output;
    }
  }

  std::vector<uint8_t> Image() {
    const std::string path = dir / "card.bin";
    EXPECT_EQ(sim.Ask("save " + path), "ok saved " + path);
    std::vector<uint8_t> memory;
    std::string error;
    EXPECT_TRUE(sim::LoadCardImage(path, memory, error)) << error;
    return memory;
  }

  // The command codes the simulator heard since it started.
  std::vector<int> Log() {
    std::vector<int> codes;
    const std::string line = sim.Ask("log");
    EXPECT_EQ(line.rfind("ok log", 0), 0u) << line;
    std::istringstream in(line.substr(6));
    for (int c; in >> c;) codes.push_back(c);
    return codes;
  }
  static int Count(const std::vector<int>& codes, int code) {
    int n = 0;
    for (int c : codes) n += c == code;
    return n;
  }

  void Place(const std::vector<uint8_t>& memory) {
    const std::string path = dir / "place.bin";
    std::string error;
    ASSERT_TRUE(sim::SaveCardImage(path, memory, error)) << error;
    ASSERT_EQ(sim.Ask("load " + path).rfind("ok loaded", 0), 0u);
  }

  test::TempDir dir;
  test::SimProcess sim;
};

// A mistyped key, a key equal to the programming key, and create in mode 3: the card's
// memory stays byte for byte what it was, and no write command reaches the reader.
TEST_F(Refusals, JobsNobodyMeantLeaveTheCardUntouched) {
  const std::vector<uint8_t> fresh = sim::MifareCard::Fresh1K(Uid).Memory;
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"create", "--key", "11.22.33.44.55.6"}, 2, "exactly six bytes of two hex digits"},
      {{"create", "--key", "A1B2C3D4E5F"}, 2, "exactly six bytes"},
      {{"create", "--key", "11.22.33.44.55.66.77"}, 2, "exactly six bytes"},
      {{"delete", "--key", "1.2.3.4.5.66"}, 2, "exactly six bytes"},
      {{"program-card", "write", "--key", "11.22.33.44.55.6"}, 2, "exactly six bytes"},
      {{"init-card", "new", "--key", "11.22.33.44.55.6"}, 2, "exactly six bytes"},
      {{"init-card", "system", "--key", "11.22.33.44.55.6"}, 2, "exactly six bytes"},
      {{"d-card", "--key", "11.22.33.44.55.6"}, 2, "exactly six bytes"},
      {{"create", "--mode", "3", "--key", SystemKey}, 2, "mode 3"},
      {{"create", "--key", ProgrammingKey},
       1,
       "error: Ключ Системы совпадает с ключом программирования!"},
      {{"init-card", "system", "--key", ProgrammingKey},
       1,
       "error: Ключ Системы совпадает с ключом программирования!"},
  };
  for (const auto& c : cases) ExpectOutcome(c.args, c.status, c.says);
  EXPECT_EQ(Count(Log(), 82), 0) << "a write command reached the reader";
  EXPECT_EQ(Image(), fresh);

  // Jobs that only read keep the lenient key; the window's forbidden mode is create's only.
  EXPECT_EQ(Tarvik({"check", "--key", "11.22.33.44.55.66.77"}).Status, 0);
  EXPECT_EQ(Tarvik({"check", "--mode", "3", "--key", SystemKey}).Status, 0);
}

// What the window's controls do not let an operator enter is a usage error here too.
TEST_F(Refusals, OptionsTheWindowDisablesAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"create", "--mode", "1", "--facility", "12"}, 2},
      {{"program-card", "write", "--mode", "3", "--code", "7"}, 2},
      {{"check", "--mode", "1", "--mask", "01"}, 2},
      {{"create", "--strip-manufacturer"}, 2},
      {{"program-card", "write", "--mode", "2", "--strip-manufacturer"}, 2},
      {{"check", "--mode", "1", "--strip-manufacturer"}, 0},
      {{"check", "--mode", "3", "--facility", "0"}, 0},
  };
  for (const auto& c : cases) ExpectOutcome(c.args, c.status);
  EXPECT_EQ(Count(Log(), 82), 0);
}

TEST_F(Refusals, FailuresThatLookedLikeSuccessExitOne) {
  // A write the reader acknowledges without making it.
  ASSERT_EQ(sim.Ask("fault hollow-write 0 12"), "ok fault hollow-write 0 12");
  CommandResult r = Tarvik(
      {"create", "--key", SystemKey, "--work-sector", "3", "--facility", "12", "--code", "345"});
  EXPECT_EQ(r.Status, 1) << r.Output;
  EXPECT_NE(r.Output.find("error: Ошибка записи\n"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("info: OK"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("next code"), std::string::npos) << r.Output;

  // The system-reader initialization card on a card whose work sector no key opens: no
  // write was tried, so no write error is told; the job still did not do its work.
  std::vector<uint8_t> memory = sim::MifareCard::Fresh1K(Uid).Memory;
  for (int i = 0; i < 6; ++i) memory[16 * 15 + i] = memory[16 * 15 + 10 + i] = 0x42;
  Place(memory);
  r = Tarvik({"init-card", "system", "--key", SystemKey, "--work-sector", "3"});
  EXPECT_EQ(r.Status, 1) << r.Output;
  EXPECT_EQ(r.Output.find("Ошибка записи"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("info: OK"), std::string::npos) << r.Output;
  EXPECT_EQ(Image(), memory);

  // A dump without a card.
  ASSERT_EQ(sim.Ask("remove"), "ok removed");
  r = Tarvik({"dump"});
  EXPECT_EQ(r.Status, 1) << r.Output;
  EXPECT_TRUE(r.Output.ends_with("== No card ==\n")) << r.Output;
}

TEST_F(Refusals, NumbersAreLabelledForWhatTheyAre) {
  ASSERT_EQ(Tarvik({"create", "--key", SystemKey, "--facility", "12", "--code", "345"}).Status, 0);
  CommandResult r = Tarvik({"delete", "--json", "--key", SystemKey});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("\"withdrawn_facility\":\"12\",\"withdrawn_code\":\"345\""),
            std::string::npos)
      << r.Output;
  EXPECT_EQ(r.Output.find("\"facility\""), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("\"number\""), std::string::npos) << r.Output;

  // Loading a programming card puts its template's code on the form: that is no next code.
  ASSERT_EQ(Tarvik({"program-card", "write", "--key", SystemKey, "--code", "258"}).Status, 0);
  r = Tarvik({"program-card", "load"});
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("\ntemplate code: 258\n"), std::string::npos) << r.Output;
  EXPECT_EQ(r.Output.find("next code"), std::string::npos) << r.Output;
}

}  // namespace
}  // namespace tarvik
