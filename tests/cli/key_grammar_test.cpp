// One way of writing a key for every way `tarvik` takes one: what `tarvik keys set system`
// stores, `create --key` locks a card with, and what one refuses the other refuses too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/KeysFile.h"
#include "sim/CardImage.h"
#include "sim/MifareCard.h"
#include "support/Programs.h"

namespace tarvik {
namespace {

namespace fs = std::filesystem;

// Must stay equal to the --uid text in SetUp, so that the card PlaceFresh loads has the UID of the
// card the simulator started with.
const std::vector<uint8_t> Uid{0x1A, 0x2B, 0x3C, 0x4D};

// Runs the real program against one simulator that lives for the whole test, with the keys file
// and the card images in a private directory. The ports have a subdirectory of their own, apart
// from those files.
class KeyGrammar : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "ports");
    std::string error;
    // A fatal failure in SetUp makes gtest skip the test body, so no case runs without a
    // simulator.
    ASSERT_TRUE(sim.Start(
        {"--com", "2", "--ports-dir", dir / "ports", "--card", "fresh-1k", "--uid", "1A2B3C4D"},
        error))
        << error;
  }

  // Arguments go as a list, so a key with spaces or "//" in it stays one argument. The input
  // becomes the program's standard input, which is how `keys set` gets its key.
  test::CommandResult Tarvik(const std::vector<std::string>& args, const std::string& input = {}) {
    return test::RunProgram(test::BinPath("src/cli/tarvik"), args, input,
                            {{"TARVIK_PORTS_DIR", dir / "ports"},
                             {"TARVIK_KEYS_FILE", dir / "keys"},
                             {"TARVIK_JOURNAL", "none"}});  // every case makes the same number
  }

  // Asks the running simulator to save its card and reads that file back. Every call uses the same
  // path, so the result is a copy that later saves do not change.
  std::vector<uint8_t> Image() {
    const std::string path = dir / "card.bin";
    EXPECT_EQ(sim.Ask("save " + path), "ok saved " + path);
    std::vector<uint8_t> memory;
    std::string error;
    EXPECT_TRUE(sim::LoadCardImage(path, memory, error)) << error;
    return memory;
  }

  // Replaces the simulator's card by way of a file. Only the start of the reply is compared, since
  // rfind with position 0 matches nowhere else.
  void PlaceFresh() {
    const std::string path = dir / "place.bin";
    std::string error;
    ASSERT_TRUE(sim::SaveCardImage(path, sim::MifareCard::Fresh1K(Uid).Memory, error)) << error;
    ASSERT_EQ(sim.Ask("load " + path).rfind("ok loaded", 0), 0u);
  }

  // Declared before sim and so destroyed after it: the directory outlives the simulator that uses
  // it.
  test::TempDir dir;
  test::SimProcess sim;
};

TEST_F(KeyGrammar, KeysSetAndCreateKeyTakeTheSameSpellings) {
  const Key6 key{0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  const Key6 single{0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  // Key is compared only when Taken is true. Single digits are taken when separated, "1.2.3.4.5.6"
  // giving 01 02 03 04 05 06, but a lone digit among pairs, as in "11.22.33.44.55.6", is refused.
  const struct {
    const char* Text;
    bool Taken;
    Key6 Key;
  } cases[] = {
      {"11:22:33:44:55:66", true, key},
      {"11,22,33,44,55,66", true, key},
      {"11.22.33.44.55.66", true, key},
      {"11-22-33-44-55-66", true, key},
      {"11 22 33 44 55 66", true, key},
      {"112233445566", true, key},
      {"1122 3344 5566", true, key},
      {"1.2.3.4.5.6", true, single},
      {"11.22.33.44.55.66    // comment", true, key},
      {"11.22.33.44.55.6", false, {}},
      {"11.22.33.44.55", false, {}},
      {"11.22.33.44.55.66.77", false, {}},
      {"112.233.445.566", false, {}},
      {"11;22;33;44;55;66", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Without this a refused spelling would find the key stored by the case before it, and the
    // check that no system key is set would fail. Removing a file that is not there is no error.
    fs::remove(dir / "keys");
    const test::CommandResult set = Tarvik({"keys", "set", "system"}, std::string(c.Text) + "\n");
    const KeysFileResult stored = LoadKeysFile(dir / "keys");
    // A case that was taken leaves the card locked with its key, so each case needs a fresh card
    // before create.
    PlaceFresh();
    const std::vector<uint8_t> before = Image();
    const test::CommandResult create = Tarvik({"create", "--key", c.Text});
    const std::vector<uint8_t> after = Image();
    // No --work-sector is given, and the key is looked for in sector 0: its trailer is block 3, so
    // key A is bytes 48 to 53 of the image.
    const std::vector<uint8_t> keyA(after.begin() + 16 * 3, after.begin() + 16 * 3 + 6);
    if (c.Taken) {
      EXPECT_EQ(set.Status, 0) << set.Output;
      EXPECT_EQ(stored.Keys.System, c.Key);
      EXPECT_EQ(create.Status, 0) << create.Output;
      EXPECT_EQ(keyA, std::vector<uint8_t>(c.Key.begin(), c.Key.end())) << create.Output;
    } else {
      EXPECT_NE(set.Status, 0) << set.Output;
      EXPECT_NE(set.Output.find("6 байт по две шестнадцатеричные цифры"), std::string::npos)
          << set.Output;
      EXPECT_FALSE(KeyIsSet(stored.Keys.System));
      EXPECT_EQ(create.Status, 2) << create.Output;
      // The whole image is compared, so a refused key must leave every block as it was, not just
      // the trailer.
      EXPECT_EQ(after, before);
    }
  }
}

}  // namespace
}  // namespace tarvik
