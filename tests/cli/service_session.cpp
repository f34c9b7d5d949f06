// A whole service session as an operator runs it: `tarvik` processes against
// tarvik-reader-sim on a pseudo-terminal, keys set from standard input, cards checked byte
// by byte in the image the simulator saves, and no key in anything any command printed.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "config/KeysFile.h"
#include "config/MainWindow.h"
#include "support/KeySpellings.h"
#include "support/Programs.h"

namespace {

namespace fs = std::filesystem;
using Block16 = std::array<uint8_t, 16>;

using Result = tarvik::test::CommandResult;
const std::string TarvikPath = tarvik::test::BinPath("src/cli/tarvik");

constexpr tarvik::Key6 ProgKey{0x50, 0x52, 0x4F, 0x47, 0x31, 0x32};
constexpr tarvik::Key6 DKey{0xD0, 0x0D, 0xD1, 0x1D, 0xD2, 0x2D};
constexpr tarvik::Key6 SystemKey{0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};

Block16 Trailer(const tarvik::Key6& a, uint8_t gp, const tarvik::Key6& b) {
  Block16 t{};
  std::copy(a.begin(), a.end(), t.begin());
  t[6] = 0xFF;
  t[7] = 0x07;
  t[8] = 0x80;
  t[9] = gp;
  std::copy(b.begin(), b.end(), t.begin() + 10);
  return t;
}

const Block16 FactoryTrailer = Trailer(tarvik::TransportKey, 0x69, tarvik::TransportKey);

Block16 Bytes(const uint8_t* p, size_t n) {
  Block16 b{};
  std::memcpy(b.data(), p, n);
  return b;
}

using tarvik::test::Spellings;

class ServiceSession : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir / "ports");
    std::string error;
    ASSERT_TRUE(
        sim.Start({"--com", "7", "--ports-dir", dir / "ports", "--card", "fresh-1k"}, error))
        << error;
    ASSERT_EQ(sim.ReadyLine.rfind("ready COM7", 0), 0u);
  }

  Result Tarvik(const std::vector<std::string>& args, const std::string& input = {}) {
    Result r = tarvik::test::RunProgram(
        TarvikPath, args, input,
        {{"TARVIK_PORTS_DIR", dir / "ports"}, {"TARVIK_KEYS_FILE", dir / "keys"}});
    all += r.Output;
    return r;
  }

  std::vector<uint8_t> Image() {
    const std::string path = dir / "card.bin";
    EXPECT_EQ(sim.Ask("save " + path), "ok saved " + path);
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static Block16 BlockOf(const std::vector<uint8_t>& image, int block) {
    Block16 b{};
    if (image.size() >= 16u * (block + 1)) std::memcpy(b.data(), image.data() + 16 * block, 16);
    return b;
  }

  tarvik::test::TempDir dir;
  tarvik::test::SimProcess sim;
  std::string all;  // everything every command printed
};

TEST_F(ServiceSession, KeysProgrammingCardInitCardsAndDCardWithNoKeyInTheOutput) {
  // Before the keys are set, a programming card is refused with the way to set the key.
  Result none = Tarvik({"program-card", "write"});
  EXPECT_EQ(none.Status, 1) << none.Output;
  EXPECT_NE(
      none.Output.find(
          "error: Ошибка записи\nКлюч программирования не задан: tarvik keys set programming"),
      std::string::npos)
      << none.Output;

  ASSERT_EQ(Tarvik({"keys", "set", "programming"}, "50 52 4f 47 31 32\n").Status, 0) << all;
  ASSERT_EQ(Tarvik({"keys", "set", "d"}, "D0:0D:D1:1D:D2:2D\n").Status, 0) << all;
  EXPECT_EQ(Tarvik({"keys", "set", "d"}, "50524F473132\n").Status, 1) << all;
  Result status = Tarvik({"keys", "status"});
  EXPECT_EQ(status.Status, 0) << status.Output;
  EXPECT_NE(
      status.Output.find("programming: set (fingerprint " + tarvik::KeyFingerprint(ProgKey) + ")"),
      std::string::npos)
      << status.Output;
  EXPECT_NE(status.Output.find("d: set (fingerprint " + tarvik::KeyFingerprint(DKey) + ")"),
            std::string::npos)
      << status.Output;

  Result write = Tarvik({"program-card", "write", "--key", "A1.B2.C3.D4.E5.F6", "--facility", "300",
                         "--code", "258", "--mask", "01.02.03.04.05.06.07.08"});
  EXPECT_EQ(write.Status, 0) << write.Output;
  EXPECT_NE(write.Output.find("info: OK\n"), std::string::npos) << write.Output;
  std::vector<uint8_t> image = Image();
  const Block16 config{0x00, 0x01, 0x83, 0x00, 0x01, 0x18, 0x01, 0x50,
                       0,    0,    0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6};
  const Block16 templ{1, 2, 3, 4, 5, 6, 7, 8, 0x2C, 0x02, 0x01};
  EXPECT_EQ(BlockOf(image, 4), config);
  EXPECT_EQ(BlockOf(image, 5), templ);
  EXPECT_EQ(BlockOf(image, 7), Trailer(ProgKey, 0xDD, tarvik::Key6{}));
  EXPECT_EQ(BlockOf(image, 3), FactoryTrailer);
  EXPECT_EQ(BlockOf(image, 11), FactoryTrailer);

  Result load = Tarvik({"program-card", "load"});
  EXPECT_EQ(load.Status, 0) << load.Output;
  unsigned sum = 0;
  for (uint8_t b : config) sum += b;
  for (uint8_t b : templ) sum += b;
  char checksum[8];
  std::snprintf(checksum, sizeof checksum, "%04X", sum);
  for (const std::string& line :
       {"key: fingerprint " + tarvik::KeyFingerprint(SystemKey) + "\n",
        std::string("format: Wiegand 26\n"), std::string("template facility: 44\n"),
        std::string("template code: 258\n"),
        std::string("template mask: 01.02.03.04.05.06.07.08\n"),
        "checksum: " + std::string(checksum) + "\n"})
    EXPECT_NE(load.Output.find(line), std::string::npos) << line << load.Output;
  // The loaded system key is named by its fingerprint only.
  for (const std::string& spelling : Spellings(SystemKey))
    EXPECT_EQ(load.Output.find(spelling), std::string::npos) << spelling << " in:\n" << load.Output;

  ASSERT_EQ(sim.Ask("place fresh-1k").rfind("ok placed", 0), 0u);
  EXPECT_EQ(Tarvik({"init-card", "new"}).Status, 0) << all;
  image = Image();
  EXPECT_EQ(BlockOf(image, 4), Bytes(tarvik::InitMarker, sizeof tarvik::InitMarker));
  EXPECT_EQ(BlockOf(image, 7), FactoryTrailer);

  ASSERT_EQ(sim.Ask("place fresh-1k").rfind("ok placed", 0), 0u);
  EXPECT_EQ(Tarvik({"init-card", "system", "--key", "A1B2C3D4E5F6", "--work-sector", "3"}).Status,
            0)
      << all;
  image = Image();
  EXPECT_EQ(BlockOf(image, 12), Bytes(tarvik::InitMarker, sizeof tarvik::InitMarker));
  EXPECT_EQ(BlockOf(image, 15), Trailer(SystemKey, 0xDD, SystemKey));
  EXPECT_EQ(BlockOf(image, 4), Block16{});

  ASSERT_EQ(sim.Ask("place fresh-1k").rfind("ok placed", 0), 0u);
  Result d = Tarvik({"d-card", "--json"});
  EXPECT_EQ(d.Status, 0) << d.Output;
  image = Image();
  const Block16 signature = Bytes(tarvik::DCardSignature, sizeof tarvik::DCardSignature);
  EXPECT_EQ(BlockOf(image, 4), signature);
  EXPECT_EQ(BlockOf(image, 5), signature);
  EXPECT_EQ(BlockOf(image, 7), Trailer(DKey, 0xDD, tarvik::Key6{}));

  // Usage errors say so with status 2 and touch nothing.
  EXPECT_EQ(Tarvik({"program-card"}).Status, 2);
  EXPECT_EQ(Tarvik({"init-card", "old"}).Status, 2);
  EXPECT_EQ(Tarvik({"keys", "set", "wiegand"}, "11 22 33 44 55 66\n").Status, 2);

  for (const tarvik::Key6& key : {ProgKey, DKey})
    for (const std::string& spelling : Spellings(key))
      EXPECT_EQ(all.find(spelling), std::string::npos) << spelling << " in:\n" << all;
}

}  // namespace
